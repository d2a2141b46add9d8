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

    QStringList Rows(const QString &sql) { return Side(sql, true); }
    void Exec(const QString &sql) { Side(sql, false); }

    QTemporaryDir dir_;
    QString path_;
    std::unique_ptr<kovamind::TLocalDatabase> db_;

private:
    QStringList Side(const QString &sql, bool read)
    {
        const QString name = QUuid::createUuid().toString(QUuid::Id128);
        QStringList rows;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path_);
            EXPECT_TRUE(db.open());
            QSqlQuery q(db);
            EXPECT_TRUE(q.exec(sql)) << q.lastError().text().toStdString();
            while (read && q.next()) {
                QStringList values;
                for (int i = 0; q.value(i).isValid(); ++i)
                    values.append(q.value(i).toString());
                rows.append(values.join(QLatin1Char('|')));
            }
        }
        QSqlDatabase::removeDatabase(name);
        return rows;
    }
};
