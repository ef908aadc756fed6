#include "composition/VideoCompositionController.h"

#include "controls/TextFieldNumberFormatter.h"
#include "platform/foundation/AppFolders.h"

#include <QGraphicsDropShadowEffect>
#include <QLineEdit>

QString VideoCompositionController::getAppSupportOthersPath() const
{
    return AppFolders::otherFilesPath();
}

void VideoCompositionController::textFieldSetup(QLineEdit *field)
{
    if (!field)
        return;
    // Negative numbers are refused while typing; the field's owner reads the number back
    // through the same formatter.
    auto *formatter = new TextFieldNumberFormatter(field);
    formatter->setAllowsNegativeNumbers(false);
    field->setValidator(formatter);
    field->setReadOnly(false);
    field->setFrame(true);
    field->setAlignment(Qt::AlignCenter);
    // The field colour (0.18, 0.17, 0.18) at alpha 0.9, white text, a plain border.
    field->setStyleSheet(QStringLiteral("QLineEdit { background-color: rgba(46, 43, 46, 230); color: white; "
                                        "border: 1px solid rgba(255, 255, 255, 60); }"));
    auto *shadow = new QGraphicsDropShadowEffect(field);
    shadow->setColor(Qt::black);
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(6);
    field->setGraphicsEffect(shadow);
}
