/*
 * Gives each test its own temporary folder and writes files, symbolic links and zip archives into
 * it by relative name. Each helper returns the full path without checking whether the step
 * underneath worked, so the test itself decides what a failure means.
 */
#pragma once
// A temporary folder with helpers to lay out files, links and archives for the model tests.
#include "TestEntries.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

class TFilesFixture : public ::testing::Test {
protected:
    QTemporaryDir Dir;
    QString Path(const QString& name) const { return Dir.path() + "/" + name; }
    QString File(const QString& name, const QByteArray& bytes = "data") const {
        const QString p = Path(name);
        // Parent folders are made first, so a name like "root/sub/c.flac" works in one call.
        QDir().mkpath(QFileInfo(p).absolutePath());
        WriteBytes(p, bytes);
        return p;
    }
    QString Link(const QString& target, const QString& name) const {
        const QString p = Path(name);
        // A target that does not exist still yields a dangling link, which some tests rely on.
        QFile::link(target, p);
        return p;
    }
    // An archive of the given members and contents, made with libzip.
    QString Zip(const QString& name,
                const std::vector<std::pair<const char*, QByteArray>>& members) {
        const QString p = Path(name);
        int err = 0;
        zip_t* za = zip_open(QFile::encodeName(p).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        // If libzip cannot create the archive, the path comes back anyway and no file exists
        // there.
        if (!za) return p;
        for (const auto& [member, bytes] : members) {
            // zip_source_buffer with no free flag does not own the bytes, and libzip reads them
            // only at zip_close, so each content must stay alive in Keep until then.
            Keep.push_back(bytes);
            zip_source_t* src =
                zip_source_buffer(za, Keep.back().constData(), zip_uint64_t(Keep.back().size()), 0);
            zip_file_add(za, member, src, ZIP_FL_OVERWRITE);
        }
        zip_close(za);
        Keep.clear();
        return p;
    }

private:
    std::vector<QByteArray> Keep;
};
