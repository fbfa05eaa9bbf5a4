// "Einstellungen speichern" on a full disk: the user reads which file could not
// be written and why, never that the settings were saved; both settings files
// stay as they were and the change is still to be saved.
#include "ShellDialogsTestSupport.h"

#include "app/MenuDispatcher.h"
#include "settings/GloJTL.h"
#include "base/Log.h"
#include "base/ui/Prompt.h"
#include "tests/support/FileBytes.h"
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <gtest/gtest.h>

TEST(MenuDispatcher, SaveSettingsOnAFullDiskKeepsBothFilesAndSaysWhy)
{
    TShellSandbox box;
    QTemporaryDir log;
    const QString folder = QFileInfo(box.MainFile()).absolutePath();
    ASSERT_EQ(folder, QFileInfo(box.FilesFile()).absolutePath());
    // Mounts a small file system over the settings folder, so that the folder can be filled to the
    // last byte; where it cannot be mounted, the test is skipped rather than failed.
    TSmallFileSystem small(folder, 96);
    if (!small.Mounted())
        GTEST_SKIP() << small.Reason().toStdString();
    SetLogFolder(log.path());
    TScopedScriptedPrompt prompt;
    QMainWindow window;
    TMenuDispatcher dispatcher(&window);
    box.Settings->JTL->Numbers.Prefix.BillPrefix = "ALT-";
    // A first save with room left gives the bytes of both settings files that the failed save
    // below must leave unchanged.
    ASSERT_TRUE(dispatcher.SaveSettings());
    const QByteArray mainBefore = ReadBytes(box.MainFile());
    const QByteArray filesBefore = ReadBytes(box.FilesFile());
    {
        QFile filler(folder + "/filler");
        // Unbuffered, so each write reaches the file system at once and a failed write shows in
        // the return value; 4096-byte blocks take most of the room and single bytes then take what
        // is left.
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        while (filler.write("x", 1) == 1) {
        }
    }
    prompt->Clear();

    // A changed value, so the second save has something new to write and ConfigChanged must still
    // be set after it fails.
    box.Settings->JTL->Numbers.Prefix.BillPrefix = "NEU-";
    EXPECT_FALSE(dispatcher.SaveSettings());

    QStringList texts;
    for (const auto& call : prompt->Calls())
        texts << call.Text;
    EXPECT_FALSE(texts.contains("Die Einstellungen wurden gespeichert.")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('|').contains(box.MainFile())) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.join('|').contains(QString::fromUtf8("Der Datenträger ist voll."))) << texts.join('|').toStdString();
    EXPECT_EQ(ReadBytes(box.MainFile()), mainBefore);
    EXPECT_EQ(ReadBytes(box.FilesFile()), filesBefore);
    EXPECT_TRUE(box.Settings->ConfigChanged);
    // Hidden files are listed too, so a temporary file named with ".tmp-" that the failed save
    // left behind is found even when its name starts with a dot.
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(".tmp-").isEmpty())
        << "no temporary file stays";
    SetLogFolder(QString());
}
