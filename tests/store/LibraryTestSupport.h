#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "store/LibraryBrowserController.h"

// A window's library whose folders lie in a folder of the test's own, under the test
// process's redirected home, so that every test starts from an empty library.
class TestLibrary : public LibraryBrowserController
{
public:
    explicit TestLibrary(const QString &root) : m_root(root) {}
    QString getAppSupportMediaLibraryPath() const override { return made("Media Library"); }
    QString getAppSupportReversedFilesPath() const override { return made("Reversed Files"); }
    QString getAppSupportRecordFilesPath() const override { return made("Record Files"); }
    int reloads = 0;

protected:
    void reloadBrowser() override
    {
        ++reloads;
        LibraryBrowserController::reloadBrowser();
    }

private:
    QString made(const char *name) const
    {
        const QString path = QDir(m_root).filePath(QString::fromUtf8(name));
        QDir().mkpath(path);
        return path;
    }
    QString m_root;
};

class LibraryFixture : public ::testing::Test
{
protected:
    LibraryFixture() : home(homeTemplate()) { EXPECT_TRUE(home.isValid()); }
    // A folder of the test's own in the redirected Movies folder (made first).
    static QString homeTemplate()
    {
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        QDir().mkpath(movies);
        return QDir(movies).filePath("libtest-XXXXXX");
    }
    QTemporaryDir home;
    QTemporaryDir sources;

    QString library() const { return QDir(home.path()).filePath("Media Library"); }
    QString libraryFile(const QString &name) const { return QDir(library()).filePath(name); }
    QString source(const QString &name) const { return QDir(sources.path()).filePath(name); }

    QString picture(const QString &name, Qt::GlobalColor colour = Qt::red)
    {
        QImage image(8, 6, QImage::Format_RGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(source(name))) << name.toStdString();
        return source(name);
    }
    QString textFile(const QString &name, const QByteArray &text = "LUT_3D_SIZE 2\n")
    {
        QFile file(source(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return source(name);
    }
    static QList<QUrl> urls(const QStringList &paths)
    {
        QList<QUrl> list;
        for (const QString &path : paths)
            list << QUrl::fromLocalFile(path);
        return list;
    }
};
