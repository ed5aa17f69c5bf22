/*
 * Builds clipboard mime data that lists files three ways: as URLs, as the GNOME copied-files list
 * and as plain text, one per line.
 */
#include "ClipboardFiles.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

QMimeData* MakeFileListMimeData(const QStringList& files) {
    auto* mime = new QMimeData;
    QList<QUrl> urls;
    for (const QString& f : files)
        urls << (f.contains(QLatin1String("://")) ? QUrl(f) : QUrl::fromLocalFile(f));
    mime->setUrls(urls); // text/uri-list
    // The GNOME form is the word "copy" followed by one encoded URL per line.
    QByteArray gnome = "copy";
    for (const QUrl& u : urls)
        gnome += "\n" + u.toEncoded();
    mime->setData("x-special/gnome-copied-files", gnome);
    mime->setText(files.join('\n'));
    return mime;
}

void CopyFilesToClipboard(const QStringList& files) {
    if (files.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setMimeData(MakeFileListMimeData(files));
}
