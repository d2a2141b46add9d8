#pragma once

#include "core/LocalDatabase.h"
#include "tests/common/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

// The rows `sql` reads on a side connection to the database file at `path`, each row's values
// joined by "|" (none for a statement that reads nothing).
inline QStringList SideConnectionRows(const QString &path, const QString &sql)
{
    const QString name = QUuid::createUuid().toString(QUuid::Id128);
    QStringList rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        EXPECT_TRUE(db.open());
        QSqlQuery q(db);
        EXPECT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
        while (q.next()) {
            QStringList values;
            for (int i = 0; q.value(i).isValid(); ++i)
                values.append(q.value(i).toString());
            rows.append(values.join(QLatin1Char('|')));
        }
    }
    QSqlDatabase::removeDatabase(name);
    return rows;
}

// A fresh copy of the seeded database opened as the bill window opens it, and a side connection
// to arrange rows or break statements the way a damaged or locked file would.
class BillCreateDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString error;
        path_ = testsupport::MakeSeededDatabase(dir_.path(), &error);
        ASSERT_FALSE(path_.isEmpty()) << error.toStdString();
        db_ = std::make_unique<kovamind::TLocalDatabase>(path_);
        QString message;
        ASSERT_TRUE(db_->CheckDBConnection(message)) << message.toStdString();
    }

    QStringList Rows(const QString &sql) { return SideConnectionRows(path_, sql); }
    void Exec(const QString &sql) { SideConnectionRows(path_, sql); }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<kovamind::TLocalDatabase> db_;
};
