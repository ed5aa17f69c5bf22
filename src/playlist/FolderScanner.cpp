#include "FolderScanner.h"
#include "FileNames.h"
#include "FileSystem.h"

#include <QElapsedTimer>
#include <QFile>
#include <string>

bool ScanFolder(const QString& root, bool recursive, const TFileFoundFunc& onFile,
                const TFolderProgressFunc& progress) {
    QString path = root;
    if (!path.endsWith('/')) path += '/';
    TFolderWalk walk(FileNameBytes(path).toStdString());
    if (!walk.IsOpen()) return false;
    if (progress && !progress(0, path)) return false;

    const size_t rootBytes = walk.Root().size();
    std::string lastFolder;
    TFoundFile f;
    int found = 0;
    QElapsedTimer clock;
    clock.start();
    return walk.Run(recursive, [&](const std::string& folder, const char* name, int64_t size,
                                   int64_t modifiedSecs) {
        // Files come folder by folder: decode a folder's name once.
        if (folder != lastFolder) {
            lastFolder = folder;
            f.Folder = path + FileNameFromBytes(folder.c_str() + rootBytes);
        }
        f.Name = FileNameFromBytes(name);
        f.Size = size;
        f.ModifiedSecs = modifiedSecs;
        onFile(f);
        ++found;
        // Asking for progress costs the window an event pass: do it some sixty times a
        // second, not once per file, so that the window never waits a frame's worth twice.
        if (progress && clock.elapsed() >= 15) {
            clock.restart();
            if (!progress(found, f.Folder)) return false;
        }
        return true;
    });
}
