#pragma once
// The About box: the icon, the program's name and version, the contact address and OK. It beeps as it opens.

#include <QDialog>
#include <functional>

class AboutBox : public QDialog {
  Q_OBJECT

 public:
  // `beep` sounds when the box is first shown (the system's beep in the program).
  explicit AboutBox(QWidget* parent = nullptr, std::function<void()> beep = {});

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  std::function<void()> beep_;
  bool beeped_ = false;
};
