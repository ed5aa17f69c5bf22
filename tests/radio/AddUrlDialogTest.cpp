// The add-URL dialog: what it refuses, what it hands its owner, and a busy owner.
#include "CommonProc.h"
#include "TAddUrl.h"
#include "TPlaylist.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AddUrlDialog, RefusesEmptyAndInvalidAndAddsWithThePrefix) {
    QWidget owner;
    QStringList added;
    bool busy = false;
    TAddUrl dlg(&owner, [&](const QString& url) {
        if (busy) return false;
        added << url;
        return true;
    });
    QStringList messages;
    dlg.Message = [&](const QString& m) { messages << m; };
    struct Case {
        QString typed, message, added;
    } cases[] = {
        {"", "You must enter a url.", ""},
        {"https://", "You must enter a url.", ""},
        {"http://bad host/", "Invalid Url: http://bad host/", ""},
        {"radio.example.org:8000/live", "", "http://radio.example.org:8000/live"},
        {"HTTPS://Secure.example/s.mp3", "", "HTTPS://Secure.example/s.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        messages.clear();
        added.clear();
        dlg.show();
        EXPECT_EQ(dlg.EditUrl->text(), "http://") << "every show starts from the prefix";
        dlg.EditUrl->setText(c.typed);
        QTest::keyClick(dlg.EditUrl, Qt::Key_Return); // Enter is "Add Url"
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(added, c.added.isEmpty() ? QStringList() : QStringList{c.added});
        EXPECT_EQ(dlg.isVisible(), c.added.isEmpty()) << "a refusal keeps the dialog open";
        dlg.hide();
    }

    // The owner is busy with a bulk change: nothing added, the dialog stays and says why.
    busy = true;
    added.clear();
    dlg.show();
    dlg.EditUrl->setText("http://radio.example.org/");
    dlg.btnAddUrl->click();
    EXPECT_TRUE(added.isEmpty());
    EXPECT_TRUE(dlg.isVisible());
    // The busy label is the "says why": it must be shown while the owner refuses.
    EXPECT_FALSE(dlg.lbBusy->isHidden());
    // When ORVESSA_SHOTS names a folder, the busy state is saved there as a picture.
    if (!qEnvironmentVariableIsEmpty("ORVESSA_SHOTS"))
        dlg.grab().save(qEnvironmentVariable("ORVESSA_SHOTS") + "/radio-addurl-busy.png");
    // The typed URL is kept, so a second click can retry it as it stands.
    EXPECT_EQ(dlg.EditUrl->text(), "http://radio.example.org/");
    busy = false;
    dlg.btnAddUrl->click();
    EXPECT_EQ(added, QStringList{"http://radio.example.org/"});
    EXPECT_FALSE(dlg.isVisible());
}

TEST(AddUrlDialog, PlaylistAddsThroughItsLockedUpdate) {
    TPlaylist pl({});
    auto* addUrl = pl.findChild<QAction*>("btnAddUrl");
    ASSERT_TRUE(addUrl);
    addUrl->trigger();
    auto* dlg = pl.findChild<TAddUrl*>();
    ASSERT_TRUE(dlg);
    dlg->Message = [](const QString& m) { ADD_FAILURE() << m.toStdString(); };
    // A bulk change holds the list: refused, the dialog stays open.
    ASSERT_TRUE(pl.StartLockedUpdate());
    dlg->EditUrl->setText("stream.example.org/a.mp3");
    dlg->btnAddUrl->click();
    EXPECT_EQ(pl.Count(), 0);
    EXPECT_TRUE(dlg->isVisible());
    pl.EndLockedUpdate(false);
    dlg->btnAddUrl->click();
    ASSERT_EQ(pl.Count(), 1);
    EXPECT_EQ(pl.ReturnPlItem(0)->Filename(), "http://stream.example.org/a.mp3");
    EXPECT_FALSE(dlg->isVisible());
    addUrl->trigger();
    EXPECT_EQ(pl.findChildren<TAddUrl*>().size(), 1) << "one dialog, made on first use";
}
