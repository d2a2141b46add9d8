#pragma once

#include "core/Defaults.h"
#include "tests/billcreate/BillCreateDatabase.h"

// A fresh copy of the seeded database with the shipped scrambler word and the prompt's unlock
// word, and a side connection to arrange rows or make statements fail.
class DesignerDatabaseTest : public BillCreateDatabaseTest {
protected:
    void SetUp() override
    {
        kovamind::SetDefaultsForTests(
            {{QStringLiteral("ScramblerKeyWord"), QStringLiteral("KovamindScrambleWord1")},
             {QStringLiteral("PromptUnlockWord"), QStringLiteral("KM")}});
        BillCreateDatabaseTest::SetUp();
    }
    void TearDown() override { kovamind::ReloadDefaults(); }

    QString One(const QString &sql)
    {
        const QStringList rows = Rows(sql);
        return rows.isEmpty() ? QStringLiteral("<no row>") : rows.first();
    }
};
