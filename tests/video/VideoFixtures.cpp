/*
 * Builds the media the video tests play by running external tools: ffmpeg for clips and DVD-ready
 * streams, dvdauthor for DVD folders, and spumux for a menu button. Every builder returns the path
 * of what it made, or an empty string as soon as any step fails, which the tests use to skip. All
 * but the spumux step go through Run, which waits up to two minutes and counts only a normal exit
 * with code 0 as success. Results are checked by the presence of an expected file, not by reading
 * the tools' output.
 */
#include "VideoFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {
// Standard output and error are merged into one channel that is never read. The child gets the
// caller's environment plus VIDEO_FORMAT, and runs in dir when one is given.
bool Run(const QString& program, const QStringList& args, const QString& dir = QString()) {
    QProcess p;
    if (!dir.isEmpty()) p.setWorkingDirectory(dir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIDEO_FORMAT", "NTSC"); // dvdauthor's default format
    p.setProcessEnvironment(env);
    p.start(program, args);
    // False on a timeout or a failed start, as well as on a crash or a nonzero exit code.
    if (!p.waitForFinished(120000)) return false;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

QString MakeTestClip(const QString& folder, const QString& name, int seconds, int toneHz,
                     const QString& size) {
    const QString out = QDir(folder).filePath(name);
    // Two generated inputs, a test picture at the given size and 30 frames a second plus a sine
    // tone at 44100 Hz, are cut to the given length with -t. With -g 30 there is a keyframe every
    // second, so MakeTestClip(dir, "clip.mp4", 3, 440) gives 3 s, 90 frames and three keyframes.
    const QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                              QString("testsrc=size=%1:rate=30").arg(size), "-f", "lavfi", "-i",
                              QString("sine=frequency=%1:sample_rate=44100").arg(toneHz), "-t",
                              QString::number(seconds), "-c:v", "libx264", "-preset", "ultrafast",
                              "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", out};
    // A zero exit with an empty output file still counts as a failure.
    return Run("ffmpeg", args) && QFileInfo(out).size() > 0 ? out : QString();
}

// ffmpeg first encodes an NTSC DVD stream. dvdauthor then adds it as a title with chapters at 0
// and 2 s, and a second dvdauthor call writes the table of contents. The VIDEO_TS folder is
// returned only if VIDEO_TS.IFO was written.
QString MakeTestDvd(const QString& folder, int seconds) {
    const QString mpg = QDir(folder).filePath("dvd.mpg");
    if (!Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t",
                        QString::number(seconds), "-target", "ntsc-dvd", "-aspect", "4:3", mpg}))
        return QString();
    const QString dvd = QDir(folder).filePath("dvd");
    if (!Run("dvdauthor", {"-o", dvd, "-t", "-c", "0,2", mpg}, folder) ||
        !Run("dvdauthor", {"-o", dvd, "-T"}, folder))
        return QString();
    const QString ts = QDir(dvd).filePath("VIDEO_TS");
    return QFileInfo::exists(QDir(ts).filePath("VIDEO_TS.IFO")) ? ts : QString();
}

QString MakeTestDvdWithMenu(const QString& folder) {
    const QDir d(folder);
    // True only when the file opened and at least one byte was written.
    auto write = [&](const char* name, const char* text) {
        QFile f(d.filePath(name));
        return f.open(QIODevice::WriteOnly) && f.write(text) > 0;
    };
    // Three encodes: a 1 s blue menu with silent audio, a single transparent frame with a filled
    // red box at (100,100) sized 200x100 for the highlight, and a 4 s title.
    if (!Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=blue:s=720x480:r=30000/1001",
                        "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "1", "-target",
                        "ntsc-dvd", "-aspect", "4:3", d.filePath("menu.mpg")}) ||
        !Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=black@0.0:s=720x480,format=rgba",
                        "-vf", "drawbox=x=100:y=100:w=200:h=100:color=red@1.0:t=fill", "-frames:v", "1",
                        d.filePath("hl.png")}) ||
        !Run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x480:rate=30000/1001",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-t", "4",
                        "-target", "ntsc-dvd", "-aspect", "4:3", d.filePath("title.mpg")}))
        return QString();
    // The button rectangle (100,100)-(300,200) matches the red box. In dvd.xml, first-play jumps
    // to menu 1, the button jumps to title 1, and the title's post command calls the menu again.
    if (!write("spu.xml", "<subpictures format=\"NTSC\"><stream><spu start=\"00:00:00.00\" force=\"yes\" "
                          "highlight=\"hl.png\" select=\"hl.png\"><button name=\"b1\" x0=\"100\" "
                          "y0=\"100\" x1=\"300\" y1=\"200\"/></spu></stream></subpictures>\n") ||
        !write("dvd.xml", "<dvdauthor dest=\"menudvd\"><vmgm><fpc>jump menu 1;</fpc><menus>"
                          "<pgc entry=\"title\"><vob file=\"menu_btn.mpg\" pause=\"inf\"/>"
                          "<button name=\"b1\">jump title 1;</button></pgc></menus></vmgm>"
                          "<titleset><titles><pgc><vob file=\"title.mpg\" chapters=\"0,2\"/>"
                          "<post>call vmgm menu 1;</post></pgc></titles></titleset></dvdauthor>\n"))
        return QString();
    // spumux reads the menu on standard input and writes it with the buttons on its output.
    QProcess spumux;
    // The working folder lets spu.xml's relative name hl.png resolve.
    spumux.setWorkingDirectory(folder);
    spumux.setStandardInputFile(d.filePath("menu.mpg"));
    spumux.setStandardOutputFile(d.filePath("menu_btn.mpg"));
    spumux.start("spumux", {"spu.xml"});
    // Only the exit code is checked here; the normal-exit check that Run applies is not made.
    if (!spumux.waitForFinished(60000) || spumux.exitCode() != 0) return QString();
    if (!Run("dvdauthor", {"-x", "dvd.xml"}, folder)) return QString();
    const QString ts = d.filePath("menudvd/VIDEO_TS");
    // VIDEO_TS.VOB holds the menu's video, so the folder is returned only when the menu was
    // authored.
    return QFileInfo::exists(QDir(ts).filePath("VIDEO_TS.VOB")) ? ts : QString();
}
