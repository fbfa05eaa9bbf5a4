#include "ConfigDBTestSupport.h"
#include "tests/support/ConfigDBFixture.h"

#include <QCryptographicHash>

// Writes that the configuration database refuses: all or nothing, the edits
// kept, the database's reason returned; a file of a newer program only read.

namespace {

QByteArray FileHash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

QString LogText(const QString& folder)
{
    QFile f(folder + QStringLiteral("/log.txt"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ConfigWriteFailure : public TConfigDBFixture
{
protected:
    void SetUp() override
    {
        TConfigDBFixture::SetUp();
        Raw("insert into VATIDS (CLIENT, ISO, VATID) values (1, 'AT', 'ATU1')");
    }
    void Open() override
    {
        TConfigDBFixture::Open();
        Module = Db->TaxLedgerModule.get();
    }
    // Edits the rate and the VAT id in memory, as the grids do.
    void EditBoth()
    {
        ASSERT_TRUE(Module->OpenTables(true));
        ASSERT_TRUE(Module->QUTaxCurrency->Edit());
        Module->QUTaxCurrency->FieldByName("DATERANGE").SetValue("04/2024");
        ASSERT_TRUE(Module->QUTaxCurrency->Post());
        ASSERT_TRUE(Module->QUVatIds->Edit());
        Module->QUVatIds->FieldByName("VATID").SetValue("ATU2");
        ASSERT_TRUE(Module->QUVatIds->Post());
    }

    TConfigDBTaxLedger* Module = nullptr;
};

}  // namespace

// One table refused: neither is written, both keep their edits, and the
// database's reason comes back; once the cause is gone the same edits are written.
TEST_F(ConfigWriteFailure, ARefusedTableWritesNothingAndKeepsEveryEdit)
{
    Raw("CREATE TRIGGER no_vatid BEFORE UPDATE ON VATIDS BEGIN SELECT RAISE(ABORT, 'USt-ID gesperrt'); END");
    EditBoth();
    EXPECT_FALSE(Module->ApplyTables());
    EXPECT_EQ(Module->LastError(), "USt-ID gesperrt (Unable to fetch row)");
    EXPECT_TRUE(Module->QUTaxCurrency->HasPendingChanges());
    EXPECT_TRUE(Module->QUVatIds->HasPendingChanges());
    EXPECT_EQ(Module->QUTaxCurrency->FieldByName("DATERANGE").AsString(), "04/2024");
    // Closing the connection (as every dialog does) commits nothing of it either.
    Db->Close();
    EXPECT_EQ(Stored("select DATERANGE from TAXCURRENCY").toString(), "03/2024");
    EXPECT_EQ(Stored("select VATID from VATIDS").toString(), "ATU1");

    Raw("DROP TRIGGER no_vatid");
    ASSERT_TRUE(Module->ApplyTables()) << Module->LastError().toStdString();
    EXPECT_FALSE(Module->QUTaxCurrency->HasPendingChanges());
    EXPECT_EQ(Stored("select DATERANGE from TAXCURRENCY").toString(), "04/2024");
    EXPECT_EQ(Stored("select VATID from VATIDS").toString(), "ATU2");
}

// An inserted row that could not be written gets its key only when a later
// save writes it, and is written once.
TEST_F(ConfigWriteFailure, AnInsertedRowIsWrittenOnceAfterARefusal)
{
    Raw("CREATE TRIGGER no_rate BEFORE INSERT ON TAXCURRENCY BEGIN SELECT RAISE(ABORT, 'Kurs gesperrt'); END");
    ASSERT_TRUE(Module->OpenTables(true));
    TCachedTable& t = *Module->QUTaxCurrency;
    ASSERT_TRUE(t.Append());
    t.FieldByName("CUR").SetValue("CHF");
    t.FieldByName("FACTOR").SetValue(0.95);
    ASSERT_TRUE(t.Post());
    EXPECT_FALSE(Module->ApplyTables());
    EXPECT_EQ(Module->LastError(), "Kurs gesperrt (Unable to fetch row)");
    Raw("DROP TRIGGER no_rate");
    ASSERT_TRUE(Module->ApplyTables()) << Module->LastError().toStdString();
    EXPECT_EQ(Stored("select count(*) from TAXCURRENCY where CUR = 'CHF'").toInt(), 1);
    ASSERT_TRUE(t.Locate("CUR", "CHF"));
    EXPECT_EQ(t.FieldByName("ID").AsInteger(), Stored("select ID from TAXCURRENCY where CUR = 'CHF'").toLongLong());
}

TEST_F(ConfigWriteFailure, TheFailureIsShownWithTheReasonAndLogged)
{
    Db->ShowWriteFailure("attempt to write a readonly database (Unable to fetch row)");
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls().at(0).Caption, "Konfig DB");
    EXPECT_EQ(Prompt->Calls().at(0).Type, TMsgDlgType::Error);
    EXPECT_EQ(Prompt->Calls().at(0).Text,
              QString::fromUtf8("Die Änderungen konnten nicht in der Konfigurations-Datenbank\n%1\ngespeichert werden:\n"
                                "attempt to write a readonly database (Unable to fetch row)")
                  .arg(Db->Path));
    EXPECT_TRUE(LogText(m_log.path())
                    .contains(QStringLiteral("Konfig Datenbank: Fehler beim Speichern in %1: attempt to write a "
                                             "readonly database (Unable to fetch row)")
                                  .arg(Db->Path)));
}

// A file that a newer program brought further is opened for reading after a
// warning naming both versions; a write then fails and leaves the file as it was.
TEST_F(ConfigWriteFailure, ANewerFileIsOnlyReadAfterAWarning)
{
    const int known = Module->LastStepNumber();
    Raw(QStringLiteral("update VERSION set VERSION = %1 where MODUL = 'TAXLEDGER'").arg(known + 3));
    const QByteArray before = FileHash(Db->Path);
    Prompt->Clear();
    Open();
    ASSERT_EQ(Prompt->Calls().size(), 1);
    EXPECT_EQ(Prompt->Calls().at(0).Caption, "Konfig DB");
    EXPECT_EQ(Prompt->Calls().at(0).Type, TMsgDlgType::Warning);
    EXPECT_EQ(Prompt->Calls().at(0).Text,
              QString::fromUtf8("Die Konfigurations-Datenbank\n%1\nwurde von einer neueren Programmversion geändert:\n"
                                "Modul TAXLEDGER hat die Version %2, dieses Programm kennt nur die Version %3.\n\n"
                                "Die Datenbank wird nur zum Lesen geöffnet, Änderungen können nicht gespeichert "
                                "werden.\nBitte installieren Sie die aktuelle Programmversion.")
                  .arg(Db->Path)
                  .arg(known + 3)
                  .arg(known));
    EXPECT_TRUE(Db->ReadOnly());
    EXPECT_FALSE(Db->Failed());
    EXPECT_TRUE(LogText(m_log.path())
                    .contains(QStringLiteral("Config-DB TAXLEDGER: Version %1 in der Datei, dieses Programm kennt %2; "
                                             "nur lesend geöffnet")
                                  .arg(known + 3)
                                  .arg(known)));

    // Reading works; writing is refused with the database's reason.
    EditBoth();
    EXPECT_EQ(Module->QUTaxCurrency->RecordCount(), 1);
    EXPECT_FALSE(Module->ApplyTables());
    EXPECT_EQ(Module->LastError(), "attempt to write a readonly database (Unable to fetch row)");
    Db->Close();
    EXPECT_EQ(FileHash(Db->Path), before);
}

// A file at the program's own versions opens for writing without a word.
TEST_F(ConfigWriteFailure, AFileAtTheKnownVersionsOpensForWriting)
{
    Prompt->Clear();
    Open();
    EXPECT_TRUE(Prompt->Calls().isEmpty());
    EXPECT_FALSE(Db->ReadOnly());
    EditBoth();
    EXPECT_TRUE(Module->ApplyTables()) << Module->LastError().toStdString();
}
