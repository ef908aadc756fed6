#include "app/Alert.h"

#include <QMessageBox>
#include <QPointer>

namespace {

Alert::Presenter &presenter()
{
    static Alert::Presenter current;
    return current;
}

} // namespace

void Alert::runAlert(QWidget *window, const QString &message, const QString &informative)
{
    if (presenter()) {
        presenter()(window, message, informative);
        return;
    }
    // A window that is closing may be on its way out: the box stands on its own then.
    auto *box = new QMessageBox(QMessageBox::Warning, message, message, QMessageBox::NoButton,
                                window && window->isVisible() ? window : nullptr);
    box->setInformativeText(informative);
    box->addButton(QObject::tr("Ok"), QMessageBox::AcceptRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(box->parentWidget() ? Qt::WindowModal : Qt::ApplicationModal);
    box->show();
}

void Alert::setPresenter(Presenter newPresenter)
{
    presenter() = std::move(newPresenter);
}
