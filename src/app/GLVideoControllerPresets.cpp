// The front of the chain's presets (chain/ChainEditorPresets.cpp), and the window's own
// adding of an effect and player reload that a preset's effects go through.

#include "app/GLVideoController.h"

#include <QUrl>

#include "chain/ChainEditor.h"

bool GLVideoController::fileIsImageType(const QString &path)
{
    return ChainEditor::fileIsImageType(path);
}

void GLVideoController::addFilterForPresetName(const QString &name)
{
    addFilterFrom(name);
}

void GLVideoController::reloadPlayerFromChain(double startTime, Filter *updatingFilter, bool modifiedComposition)
{
    reloadPlayerViewWithStartTime(startTime, updatingFilter, modifiedComposition);
}

QList<qsizetype> GLVideoController::addFiltersForPresetNames(const QStringList &names)
{
    return chainEditor().addFiltersForPresetNames(names);
}

void GLVideoController::updateValuesFromPreset(const QVariantMap &set, const QUrl &originalURL, qsizetype offset)
{
    chainEditor().updateValuesFromPreset(set, originalURL, offset);
}

void GLVideoController::updateValuesFromPreset(const QVariantMap &set, const QUrl &originalURL,
                                               const QList<qsizetype> &entryForIndex, PresetFinished finished)
{
    chainEditor().updateValuesFromPreset(set, originalURL, entryForIndex, std::move(finished));
}

void GLVideoController::cancelPresetMediaTasks()
{
    chainEditor().cancelPresetMediaTasks();
}
