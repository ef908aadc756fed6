#pragma once

#include <QString>
#include <QStringList>

struct AVFormatContext;

// What kind of file a path holds, decided the same way everywhere: the Open panel, drops,
// the media wells and the library all ask here. Each test looks at regular files only,
// so a FIFO or device never makes the program wait or read from it.
class FileTypes
{
public:
    // A movie or audio file: a regular file libavformat opens with at least one audio or
    // video stream. Image and text demuxers (image2, the *_pipe image readers, tty …),
    // playlists that point at other files, and single pictures — cover art, or a video
    // stream of one frame in an image codec — do not count.
    static bool isAudiovisualFile(const QString &path);

    // A file that isAudiovisualFile refuses but that was meant to be one: its content begins
    // as a movie's or a sound's does (a truncated download or copy), or it is empty or cannot
    // be read. False for a missing file and for other kinds of file.
    static bool isDamagedMedium(const QString &path);

    // A path that names an existing file only once its names are read as raw bytes: the file,
    // or a folder on its way, has a name that is not valid UTF-8 (a Latin-1 "café.mp4", say).
    // Qt reads every file name as UTF-8, with U+FFFD for what it cannot decode, and no such
    // path leads back to the file: it cannot be opened by name, and it was not "not found".
    static bool hasUndecodableName(const QString &path);
    // What the user is told of such a path, the file named as Qt shows it.
    static QString undecodableNameReason(const QString &path);

    // A picture, by the MIME database (image/*).
    static bool isImageFile(const QString &path);

    // The program's project file: extension "ombrelfx" (any case) or the project MIME type.
    static bool isProjectFile(const QString &path);

    static QString projectFileExtension(); // "ombrelfx"
    static QString projectMimeType();      // "application/x-ombrel-project"

    // QFileDialog name filters: movies and audio files; and for the Open panel, movies,
    // audio and projects (the first filter offers all of them at once).
    static QStringList audiovisualNameFilters();
    static QStringList openPanelNameFilters();

    // Reads the stream facts the container's header leaves out (the pixel and sample formats,
    // the colours of a picture stream) from an opened file, as avformat_find_stream_info
    // does. The demuxer decodes the first pictures for them, which are then thrown away, so
    // they are decoded without the loop filter and the exact inverse transform: none of the
    // facts changes, and the probe of a clip of 720p H.264 takes about half the time. False
    // when the facts could not be read.
    static bool findStreamFacts(AVFormatContext *context);

    // The byte budget for recognising a medium. Enough for the headers of every common
    // container; a file that needs more to show its streams is not worth the wait.
    static constexpr int probeBytes = 2 * 1024 * 1024;
};
