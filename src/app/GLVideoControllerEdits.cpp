// The front of the edit actions of the effect panels (chain/ChainEditorControlEdits.cpp).

#include "app/GLVideoController.h"

#include "chain/ChainEditor.h"

// The argument type picks the form: a QObject pointer brings the sending object, a QVariantMap
// brings a record. Both reach the ChainEditor overload with the same parameter type, so the two
// forms must stay paired here.
void GLVideoController::sliderFilter(QObject *sender)
{
    chainEditor().sliderFilter(sender);
}

void GLVideoController::sliderFilter(const QVariantMap &record)
{
    chainEditor().sliderFilter(record);
}

void GLVideoController::colorWellFilter(QObject *sender)
{
    chainEditor().colorWellFilter(sender);
}

void GLVideoController::colorWellFilter(const QVariantMap &record)
{
    chainEditor().colorWellFilter(record);
}

void GLVideoController::textFieldFilter(QObject *sender)
{
    chainEditor().textFieldFilter(sender);
}

void GLVideoController::textFieldVectorFilter(QObject *sender)
{
    chainEditor().textFieldVectorFilter(sender);
}

void GLVideoController::textFieldVectorFilter(const QVariantMap &record)
{
    chainEditor().textFieldVectorFilter(record);
}

void GLVideoController::popUpButtonFilter(QObject *sender)
{
    chainEditor().popUpButtonFilter(sender);
}

void GLVideoController::popUpButtonFilter(const QVariantMap &record)
{
    chainEditor().popUpButtonFilter(record);
}

// The parameter is a ToneCurveView, so a plain QObject pointer does not compile here; a caller
// holding one must cast it first.
void GLVideoController::viewFilter(ToneCurveView *sender)
{
    chainEditor().viewFilter(sender);
}

void GLVideoController::viewFilter(const QVariantMap &record)
{
    chainEditor().viewFilter(record);
}

void GLVideoController::positionFilter(MousePositionView *sender)
{
    chainEditor().positionFilter(sender);
}

void GLVideoController::positionFilter(const QVariantMap &record)
{
    chainEditor().positionFilter(record);
}

void GLVideoController::textFieldInputFilter(QObject *sender)
{
    chainEditor().textFieldInputFilter(sender);
}

void GLVideoController::observePanelEditNotifications()
{
    chainEditor().observePanelEditNotifications();
}

// Taking the address of this name, as connect() does, needs qOverload or a cast, because two
// signatures share it.
void GLVideoController::updateValueForSender(QObject *control)
{
    chainEditor().updateValueForSender(control);
}

void GLVideoController::updateValueForSender(const QVariantMap &record)
{
    chainEditor().updateValueForSender(record);
}

void GLVideoController::updateStartPointForControlFilter(Filter *filter)
{
    chainEditor().updateStartPointForControlFilter(filter);
}

// The vector comes in by const reference, so the changed value is handed back in the returned
// QVariant and is not written into the caller's vector.
QVariant GLVideoController::vectorWithNewValue(double value, qsizetype index, const Vector &vector) const
{
    return chainEditor().vectorWithNewValue(value, index, vector);
}
