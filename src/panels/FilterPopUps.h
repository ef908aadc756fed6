#pragma once

#include <QComboBox>
#include <QObject>
#include <QPointer>

#include <functional>

class QString;
class QWidget;

// The window's three add-effect pop-ups (each left alone while missing).
struct FilterPopUpViews
{
    QPointer<QComboBox> adjustmentsPopUp, colorsAndFiltersPopUp, postProductionPopUp;
};

// The window's three add-effect pop-ups (colour, stylize and advanced effects): each lists
// its heading and, in its table's order, the titles of the effects that are built now, and
// a chosen title adds its effect by the adding step it is given. Also answers which effects and media
// commands the menus offer. Main thread only.
class FilterPopUps : public QObject
{
public:
    // The adding step adds the named effect with its panel and gives the new panel (null when
    // nothing was added).
    using AddFilter = std::function<QWidget *(const QString &name)>;

    explicit FilterPopUps(AddFilter addFilterForMenu);
    ~FilterPopUps() override;

    // The pop-ups (see FilterPopUpViews), once the window has them.
    void setViews(const FilterPopUpViews &views) { m_views = views; }

    // The chosen item's title names an effect by the pop-up's table, which is added; the
    // pop-up then shows its heading (item 0) again. A title in no row adds nothing.
    void popUpColorFilterFrom(QObject *sender);
    void popUpAnimationFilterFrom(QObject *sender);
    void popUpAdvancedFilterFrom(QObject *sender);
    // Fills the three pop-ups with their heading and, in table order, the titles of
    // the effects that are built now, and sends their choices to the three actions. A
    // repeated call fills them anew.
    void setupFilterPopUpButtons();
    // Whether adding `name` builds a real effect (no placeholder) with its panel.
    static bool filterNameIsOffered(const QString &name);
    // False only for a document media command ("addLUTFrom" …) whose effect, with the panel
    // that holds its media well, is not built yet.
    static bool mediaCommandIsAvailable(const QString &action);

protected:
    // Keeps the wheel off the pop-ups: a turn over one would choose its next item and add
    // that effect.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FilterPopUpViews m_views;
    AddFilter m_addFilterForMenu;
};
