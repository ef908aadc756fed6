/*
 * Answers which effect classes belong to a group through fixed lists of class names, each built on
 * its first request and returned by reference from then on. The lists are written out separately
 * even where they overlap, so a new class has to be added to each one it belongs to. The names are
 * plain strings that nothing here checks: a misspelt one still compiles.
 */
#include "model/FilterClassLists.h"

namespace FilterClassLists {

namespace {

// Keeps the order given and does not drop duplicates. The names are read as Latin-1, one character
// per byte, so they must stay within that range.
QStringList names(std::initializer_list<const char *> list)
{
    QStringList result;
    result.reserve(qsizetype(list.size()));
    for (const char *name : list)
        result.append(QString::fromLatin1(name));
    return result;
}

} // namespace

const QStringList &onVideoClasses()
{
    // A function-local static is initialised once even if several threads make the first call
    // together, and the reference stays valid until the program's static objects are destroyed.
    static const QStringList list = names({"AnimationFilter", "MaskedVariableBlurFilter", "VignetteEffectFilter",
                                           "DistortionFilter", "TextFilter", "ChromaKeyVideoFilter", "StarShine",
                                           "Sunbeams", "LenticularHalo"});
    return list;
}

const QStringList &mediaClasses()
{
    static const QStringList list = names({"AnimationFilter", "ChromaKeyVideoFilter", "MusicFilter",
                                           "MaskedVariableBlurFilter", "DistortionFilter", "MaskFilter",
                                           "CompositingFilter", "ChromaKeyImageFilter", "LUTFilter", "BlendFilter",
                                           "DObjectFilter"});
    return list;
}

const QStringList &timeRangeClasses()
{
    static const QStringList list = names({"AnimationFilter", "ChromaKeyVideoFilter", "MusicFilter"});
    return list;
}

const QStringList &textClasses()
{
    static const QStringList list = names({"TextFilter"});
    return list;
}

const QStringList &pathClasses()
{
    static const QStringList list = names({"AnimationFilter", "ChromaKeyVideoFilter", "MaskedVariableBlurFilter",
                                           "DistortionFilter", "MaskFilter", "VignetteEffectFilter", "TextFilter"});
    return list;
}

const QStringList &maskClasses()
{
    static const QStringList list = names({"MaskFilter"});
    return list;
}

const QStringList &pathAtEndClasses()
{
    // All four are in pathClasses too; AnimationFilter, ChromaKeyVideoFilter and TextFilter are
    // there but not here.
    static const QStringList list =
        names({"VignetteEffectFilter", "DistortionFilter", "MaskedVariableBlurFilter", "MaskFilter"});
    return list;
}

const QStringList &lookPackClasses()
{
    static const QStringList list =
        names({"CCFilter", "CCPKGFilter", "CCCMBFilter", "CCCFPFilter", "BWFilter", "OBFilter", "CCNWFilter"});
    return list;
}

const QStringList &companionMainFilterNames()
{
    // After the four ToneCurve names come the same seven as in lookPackClasses, so a look pack
    // added there needs adding here as well to count as a main filter.
    static const QStringList list =
        names({"ToneCurveFilter", "ToneCurveChannelRed", "ToneCurveChannelGreen", "ToneCurveChannelBlue",
               "CCCFPFilter", "CCFilter", "CCPKGFilter", "CCCMBFilter", "BWFilter", "OBFilter", "CCNWFilter"});
    return list;
}

const QStringList &drawingClasses()
{
    static const QStringList list = names({"AnimationFilter", "TextFilter", "ChromaKeyVideoFilter"});
    return list;
}

const QStringList &placedClasses()
{
    // Takes in all nine names of onVideoClasses and adds seven more, such as BlendFilter and
    // ZoomBlurFilter.
    static const QStringList list =
        names({"CompositingFilter", "AnimationFilter", "MaskedVariableBlurFilter", "DepthOfFieldFilter",
               "VignetteEffectFilter", "DistortionFilter", "TextFilter", "ZoomBlurFilter", "ChromaKeyVideoFilter",
               "StarShine", "Sunbeams", "LenticularHalo", "AffineTransformFilter", "BlendFilter", "MaskFilter",
               "DObjectFilter"});
    return list;
}

const QStringList &timeDrivenClassesA()
{
    // Shares no name with timeDrivenClassesB, so a class found in one list is not found in the
    // other.
    static const QStringList list =
        names({"AnimationFilter", "MaskedVariableBlurFilter", "VignetteEffectFilter", "DistortionFilter",
               "TextFilter", "MusicFilter", "OmbrelAudioFilter", "OmbrelAudioEQFilter", "ChromaKeyVideoFilter",
               "StarShine", "Sunbeams", "LenticularHalo", "MaskFilter"});
    return list;
}

const QStringList &timeDrivenClassesB()
{
    // The shake effect is registered as "ShakerFilter"; its class name is listed too so
    // that membership holds whichever name the registry declares it under.
    static const QStringList list = names({"ShakeFilter", "ShakerFilter", "MotionBlur", "MoveAroundFilter",
                                           "ZoomPointFilter", "LightFilter", "RGBShiftFilter", "DObjectFilter"});
    return list;
}

const QStringList &mediaCarryingClasses()
{
    // Not a subset of mediaClasses: OmbrelAudioFilter and OmbrelAudioEQFilter are here but not
    // there.
    static const QStringList list = names({"AnimationFilter", "MusicFilter", "OmbrelAudioFilter",
                                           "OmbrelAudioEQFilter", "ChromaKeyVideoFilter"});
    return list;
}

const QStringList &videoReaderClasses()
{
    static const QStringList list = names({"AnimationFilter", "ChromaKeyVideoFilter"});
    return list;
}

const QStringList &imageTaskClasses()
{
    // These eight and the three in timedTaskClasses make up exactly the eleven in mediaClasses,
    // with none in both. A class added to mediaClasses needs a place in one of the two to keep
    // that split.
    static const QStringList list =
        names({"CompositingFilter", "ChromaKeyImageFilter", "MaskedVariableBlurFilter", "DistortionFilter",
               "LUTFilter", "BlendFilter", "MaskFilter", "DObjectFilter"});
    return list;
}

const QStringList &timedTaskClasses()
{
    // The same three names as in timeRangeClasses, in another order; a change to one list does not
    // reach the other.
    static const QStringList list = names({"MusicFilter", "AnimationFilter", "ChromaKeyVideoFilter"});
    return list;
}

} // namespace FilterClassLists
