#pragma once
// The dialog in which the user types the angle in degrees.

#include <QDialog>
#include <string>

#include "session/AppState.h"

class QLineEdit;

// The field holds at most this many characters.
inline constexpr int kAngleFieldMaxLength = 127;

// The angle as the field shows it: degrees with two decimals; an angle so huge that this form
// would not fit the field is shown in the shortest exponent form that reads back to the same
// degrees.
std::string AngleFieldText(double radians);

class AngleInputDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AngleInputDialog(AppState& state, QWidget* parent = nullptr);

  QLineEdit* Field() const { return field_; }

  // OK (also Enter): the typed degrees become the angle; a number too large to be held in
  // radians and shown again in degrees is refused, and the dialog stays open.
  void accept() override;

 private:
  AppState& state_;
  QLineEdit* field_ = nullptr;
};
