#pragma once

class QComboBox;
class QString;
class QWidget;

// What the add-effect pop-ups ask of the window above them: the three pop-ups (null until
// the window has made them) and the adding step of the menus. The window's controller
// implements it; a test implements it without a window.
class FilterPopUpsHost
{
public:
    virtual QComboBox *adjustmentsPopUp() const = 0;
    virtual QComboBox *colorsAndFiltersPopUp() const = 0;
    virtual QComboBox *postProductionPopUp() const = 0;
    // Adds the named effect with its panel; the new panel, null when nothing was added.
    virtual QWidget *addFilterForMenu(const QString &name) = 0;

protected:
    ~FilterPopUpsHost() = default;
};
