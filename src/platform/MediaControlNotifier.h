#pragma once
// Where the transport's codes go for the desktop's media controls ("101" play, "102" pause,
// "103<volume>", "104-1"/"1040" mute, "105" stop, "106" previous, "107" next). The desktop
// side (MPRIS) listens to Sent.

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
