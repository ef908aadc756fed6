#include <QApplication>

#include "platform/foundation/AppIdentity.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppIdentity::configureApplication();
    return app.exec();
}
