/*
 * Builds a fixed-size modal box from the dialog template and the string resources, and sounds a
 * beep when it first appears. The constructor does all the layout; showEvent then calls the stored
 * beep once, guarded by a flag.
 */
#include "app/AboutBox.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/AppIcon.h"
#include "app/DialogUnits.h"
#include "resources/Resources.h"
#include "resources/TextFormat.h"

// An empty `beep` is replaced by the application's beep here, so showEvent can call beep_ without
// testing it.
AboutBox::AboutBox(QWidget* parent, std::function<void()> beep)
    : QDialog(parent), beep_(beep ? std::move(beep) : std::function<void()>([] { QApplication::beep(); })) {
  UseSmallModalFrame(*this);
  const DialogTemplate& dialog = AboutDialog();
  setWindowTitle(QString::fromStdString(dialog.caption));

  auto* icon = new QLabel(this);
  icon->setPixmap(AppIcon().pixmap(32, 32));
  // The version the package and spindra-cli --version carry, from the build.
  auto* program = new QLabel(
      QString::fromStdString(FormatResText(LoadResString(StringId::AboutProgramVersion), {std::string(SPINDRA_VERSION)})), this);
  auto* contact = new QLabel(QString::fromStdString(ContactAddress()), this);
  contact->setTextInteractionFlags(Qt::TextSelectableByMouse);
  contact->setMinimumWidth(DialogUnitsToPixelsX(*this, 105));
  const DialogControl* okControl = FindControl(dialog, DialogControlKind::DefaultButton);
  // A template with no default button still gives a usable box, labelled OK.
  auto* ok = new QPushButton(okControl ? ControlText(okControl) : QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  const int margin = DialogUnitsToPixelsX(*this, 10);
  layout->setContentsMargins(margin, margin, margin, margin);
  layout->setSpacing(DialogUnitsToPixelsY(*this, 6));
  layout->addWidget(icon, 0, Qt::AlignLeft);
  auto* contactRow = new QHBoxLayout;
  contactRow->addSpacing(DialogUnitsToPixelsX(*this, 25));
  auto* texts = new QVBoxLayout;
  texts->addWidget(program);
  texts->addWidget(contact);
  contactRow->addLayout(texts);
  contactRow->addStretch(1);
  layout->addLayout(contactRow);
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  // The layout holds the box at its size hint, so the user cannot resize it and longer texts widen
  // it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Qt sends a show event each time a hidden box is shown again; the flag limits the sound to the
  // first. It is set before the call, so a beep that led to another show event would not repeat.
  if (!beeped_) {
    beeped_ = true;
    beep_();
  }
}
