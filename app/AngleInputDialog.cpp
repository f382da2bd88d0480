/*
 * Lets the user edit the current angle as text and applies it to the shared state. The constructor
 * fills the field from the state's edit parameters through AngleFieldText; accept reads the text
 * back, converts degrees to radians and either applies the result and closes, or keeps the dialog
 * open with the text selected. Cancel closes without touching the state.
 */
#include "app/AngleInputDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <charconv>
#include <cmath>
#include <optional>

#include "app/DialogUnits.h"
#include "resources/Resources.h"
#include "session/AngleText.h"

std::string AngleFieldText(double radians) {
  std::string text = FormatAngleDegrees(radians);
  if (static_cast<int>(text.size()) <= kAngleFieldMaxLength) return text;
  // The shortest form of a double that reads back exactly takes at most 24 characters, such as
  // -1.7976931348623157e+308, so it fits both this buffer and the field.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, RadiansToDegrees(radians));
  if (result.ec != std::errc()) return {};
  return std::string(buffer, result.ptr);
}

AngleInputDialog::AngleInputDialog(AppState& state, QWidget* parent) : QDialog(parent), state_(state) {
  UseSmallModalFrame(*this);
  const DialogTemplate& dialog = ::AngleDialog();
  setWindowTitle(QString::fromStdString(dialog.caption));

  const DialogControl* edit = FindControl(dialog, DialogControlKind::Edit);
  auto* label = new QLabel(ControlText(FindControl(dialog, DialogControlKind::Label, 0)), this);
  auto* unit = new QLabel(ControlText(FindControl(dialog, DialogControlKind::Label, 1)), this);
  field_ = new QLineEdit(this);
  field_->setMaxLength(kAngleFieldMaxLength);
  field_->setMinimumWidth(DialogUnitsToPixelsX(*this, edit ? edit->width : 40));
  label->setBuddy(field_);
  auto* ok = new QPushButton(ControlText(FindControl(dialog, DialogControlKind::DefaultButton)), this);
  auto* cancel = new QPushButton(ControlText(FindControl(dialog, DialogControlKind::Button)), this);
  ok->setDefault(true);
  // QDialog::accept is virtual, so this connection runs the override below, with its checks,
  // before anything closes.
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  // Shown beside the field when what was typed is no angle.
  hint_ = new QLabel(QString::fromStdString(LoadResString(StringId::AngleNotANumber)), this);
  hint_->setVisible(false);

  auto* fieldRow = new QHBoxLayout;
  fieldRow->addWidget(label);
  fieldRow->addWidget(field_, 1);
  fieldRow->addWidget(unit);
  fieldRow->addWidget(hint_);
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(ok);
  buttonRow->addWidget(cancel);
  buttonRow->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  const int margin = DialogUnitsToPixelsX(*this, 7);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->addLayout(fieldRow);
  layout->addLayout(buttonRow);
  // The dialog follows its layout's size hint, so it widens when the hint appears and shrinks when
  // it goes.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  field_->setText(QString::fromStdString(AngleFieldText(state_.edit.Params().angle)));
  field_->selectAll();
  field_->setFocus();
}

void AngleInputDialog::accept() {
  const std::string text = field_->text().left(kAngleFieldMaxLength).toStdString();
  const std::optional<double> degrees = ReadTypedDegrees(text);
  // Set on every attempt, so a hint from an earlier try disappears once the text reads as a
  // number, even if that number is then refused for its size.
  hint_->setVisible(!degrees);
  if (!degrees) {
    field_->selectAll();
    field_->setFocus();
    return;
  }
  const double angle = DegreesToRadians(*degrees);
  // A number beyond the doubles (1e400) reads as infinity, by which no picture can be turned,
  // and the very largest degrees turn into infinity on the way back, which the field could not
  // show again: the dialog stays open with the text selected for retyping.
  if (!std::isfinite(angle) || !std::isfinite(RadiansToDegrees(angle))) {
    field_->selectAll();
    field_->setFocus();
    return;
  }
  // Applied before the dialog closes, so whoever waits for its result already finds the new angle
  // in the state.
  state_.edit.Apply(state_.edit.Params().WithAngle(angle));
  // The qualified call closes the dialog; a plain accept() would call this override again.
  QDialog::accept();
}
