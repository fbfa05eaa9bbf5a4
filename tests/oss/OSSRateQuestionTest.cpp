// The OSS engine asks for a missing exchange rate through the question its
// data module hands it (the program's: the exchange-rate dialog), never
// through one installed for the whole process.
#include "tests/oss/OSSTestSupport.h"

#include "settings/AbrechZeitraum.h"
#include "settings/GloDATEV.h"
#include "taxrules/ConfigDBTaxLedgerServices.h"
#include "taxrules/ConfigDatabase.h"
#include "taxrules/ui/MDLCurrency.h"

using namespace OSSTest;

namespace {

class TCountingRate : public ICurrencyRateQuestion
{
public:
    bool Ask(int, const QString& currency, const QString&, int&, double& rate) override
    {
        Asked << currency;
        rate = 1.25;
        return true;
    }
    QStringList Asked;
};

class OSSRateQuestion : public TOSSQuarterFixture
{
};

TEST_F(OSSRateQuestion, AMissingRateIsAskedThroughTheDataModulesQuestion)
{
    m_dm->SetConfigDatabase(std::make_unique<TConfigDatabase>(GlobalLocal->DefaultConfigFolder(),
                                                              QStringLiteral("MarrowbyConfig.db"),
                                                              QStringLiteral("Corrant")));
    ASSERT_TRUE(m_dm->ConfigDatabase()->InitModules());
    GlobalLocal->DATEV->CalcForeignCurrency = true;
    const int month = MonthIndex(QDate(2024, 2, 1));

    TOSSDataModule dm = OSSDataModuleOf(*m_dm);
    ASSERT_NE(dm.RateQuestion, nullptr);
    EXPECT_NE(dynamic_cast<TCurrencyDialogQuestion*>(dm.RateQuestion), nullptr) << "the program's dialog";

    TCountingRate question;
    dm.RateQuestion = &question;
    {
        TOSS_JTL engine(dm, false, true, false);
        EXPECT_DOUBLE_EQ(engine.GetCurrencyFactor(QStringLiteral("USD"), month), 1.25);
        EXPECT_DOUBLE_EQ(engine.GetCurrencyFactor(QStringLiteral("USD"), month), 1.25) << "stored, not asked again";
    }
    EXPECT_EQ(question.Asked, QStringList{QStringLiteral("USD")});

    // Without a question a missing rate stays unknown; nothing is shown.
    dm.RateQuestion = nullptr;
    TOSS_JTL engine(dm, false, true, false);
    EXPECT_EQ(engine.GetCurrencyFactor(QStringLiteral("CHF"), month), 0.0);
    EXPECT_TRUE(m_prompt->Calls().isEmpty());
}

} // namespace
