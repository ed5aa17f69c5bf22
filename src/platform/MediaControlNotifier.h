#pragma once
// Where the transport's codes go ("101" play, "102" pause, "103<volume>", "104-1"/"1040"
// mute, "105" stop, "106" previous, "107" next), for whoever wants the transport's report in
// that form (the tests do). The desktop's media controls (MPRIS, src/app/startup's
// TRemoteControls) follow the transport's signals directly, which carry more (the entry, the
// position).

#include <QObject>
#include <QString>

class TMediaControlNotifier : public QObject {
    Q_OBJECT
public:
    static TMediaControlNotifier& instance();
    void Send(const QString& code) { emit Sent(code); }

signals:
    void Sent(const QString& code);
};
