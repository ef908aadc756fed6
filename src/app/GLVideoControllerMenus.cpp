// The front of the add-effect pop-ups (panels/FilterPopUps) and of the commands that add an
// effect carrying a medium of its own (chain/ChainEditorMediaCommands.cpp).

#include "app/GLVideoController.h"

#include <QComboBox>

#include "chain/ChainEditor.h"
#include "panels/FilterPopUps.h"
#include "panels/FilterPopUpsHost.h"
#include "timeline/TimelineView.h"

struct GLVideoController::FilterMenus
{
    // What the pop-ups ask of the window, answered by the window's controller (or a test's
    // controller).
    class Host final : public FilterPopUpsHost
    {
    public:
        explicit Host(GLVideoController &controller) : m_controller(controller) {}
        QComboBox *adjustmentsPopUp() const override { return m_controller.outlets().adjustmentsPopUp; }
        QComboBox *colorsAndFiltersPopUp() const override { return m_controller.outlets().colorsAndFiltersPopUp; }
        QComboBox *postProductionPopUp() const override { return m_controller.outlets().postProductionPopUp; }
        QWidget *addFilterForMenu(const QString &name) override { return m_controller.chainEditor().addFilterFrom(name); }

    private:
        GLVideoController &m_controller;
    };

    explicit FilterMenus(GLVideoController &controller) : host(controller), popUps(host) {}
    Host host;
    FilterPopUps popUps;
};

GLVideoController::FilterMenus *GLVideoController::makeFilterMenus(GLVideoController &controller)
{
    return new FilterMenus(controller);
}

void GLVideoController::FilterMenusDeleter::operator()(FilterMenus *menus) const
{
    delete menus;
}

// ---- The add-effect pop-ups (panels/FilterPopUps) -------------------------------------------

void GLVideoController::setupFilterPopUpButtons()
{
    m_filterMenus->popUps.setupFilterPopUpButtons();
}

