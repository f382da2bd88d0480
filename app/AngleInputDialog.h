#pragma once
// The dialog in which the user types the angle in degrees.

#include <QDialog>
#include <string>

#include "session/AppState.h"

class QLabel;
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
  // The line that asks for an angle, shown once OK found none in the field.
  QLabel* Hint() const { return hint_; }

  // OK (also Enter): the typed degrees become the angle. Text that is no angle, and a number
  // too large to be held in radians and shown again in degrees, are refused: the dialog stays
  // open.
  void accept() override;

 private:
  AppState& state_;
  QLineEdit* field_ = nullptr;
  QLabel* hint_ = nullptr;
};
