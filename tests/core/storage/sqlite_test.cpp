#include "core/storage/sqlite.hpp"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.hpp"

namespace vessa::storage {
namespace {

SqliteConnection open_table(const test::TempDir& dir, const char* name = "test.sqlite")
{
    auto connection = SqliteConnection::open(dir.path() / name).value();
    EXPECT_TRUE(connection.execute_script("CREATE TABLE t (v INTEGER); INSERT INTO t VALUES (1), (2);"));
    return connection;
}

std::int64_t count_rows(SqliteConnection& connection)
{
    auto count = connection.prepare("SELECT count(*) FROM t").value();
    EXPECT_TRUE(count.step().value());
    return count.column_int64(0);
}

// A prepared text runs one statement; a second one would be dropped without a word, which hides
// mistakes and, with text pieced together from input, would run what was never meant to run.
TEST(SqliteTest, PrepareTakesExactlyOneStatement)
{
    test::TempDir dir;
    auto connection = open_table(dir);
    struct Case {
        const char* sql;
        bool accepted;
    };
    const Case cases[] = {
        {"SELECT v FROM t", true},
        {"SELECT v FROM t;", true},
        {"SELECT v FROM t;  \n\t", true},
        {"SELECT v FROM t; -- the values", true},
        {"SELECT v FROM t; /* the values */ ;", true},
        {"SELECT v FROM t; SELECT 2", false},
        {"DELETE FROM t WHERE v = 1; DROP TABLE t", false},
        {"SELECT v FROM t; -- note\nDELETE FROM t", false},
        {"SELECT v FROM t; not sql at all", false},
    };
    for (const auto& [sql, accepted] : cases) {
        auto statement = connection.prepare(sql);
        EXPECT_EQ(statement.has_value(), accepted) << sql;
        if (!accepted && !statement) {
            EXPECT_FALSE(statement.error().empty()) << sql;
        }
    }
    // None of the refused texts ran any part of itself.
    EXPECT_EQ(count_rows(connection), 2);
    EXPECT_FALSE(connection.prepare("").has_value());
}

TEST(SqliteTest, AStatementKeptPastItsConnectionRefusesToRun)
{
    test::TempDir dir;
    std::optional<Statement> kept;
    std::optional<Statement> reborrowed;
    {
        auto connection = open_table(dir);
        kept.emplace(connection.prepare("SELECT v FROM t ORDER BY v").value());
        ASSERT_TRUE(kept->step().value());
        EXPECT_EQ(kept->column_int64(0), 1);
        // A statement that went back to the cache once and was borrowed again.
        { auto once = connection.prepare("SELECT count(*) FROM t").value(); }
        reborrowed.emplace(connection.prepare("SELECT count(*) FROM t").value());
    }
    for (auto* statement : {&*kept, &*reborrowed}) {
        statement->bind(1, std::int64_t{5});
        const auto stepped = statement->step();
        ASSERT_FALSE(stepped.has_value());
        EXPECT_EQ(stepped.error(), Statement::kConnectionClosed);
        EXPECT_EQ(statement->column_int64(0), 0);
        EXPECT_EQ(statement->column_text(0), "");
        EXPECT_TRUE(statement->column_is_null(0));
    }
    // Dropping them after the connection is gone finalizes them without touching it.
    kept.reset();
    reborrowed.reset();

    // A moved connection keeps its statements usable.
    auto first = open_table(dir, "moved.sqlite");
    auto statement = first.prepare("SELECT count(*) FROM t").value();
    SqliteConnection second = std::move(first);
    ASSERT_TRUE(statement.step().value());
    EXPECT_EQ(statement.column_int64(0), 2);
    EXPECT_FALSE(first.prepare("SELECT 1").has_value());
}

TEST(SqliteTest, ATransactionRollsBackUnlessCommitted)
{
    test::TempDir dir;
    auto connection = open_table(dir);
    {
        auto transaction = connection.begin().value();
        ASSERT_TRUE(connection.prepare("DELETE FROM t").value().run());
        EXPECT_EQ(count_rows(connection), 0);
    }
    EXPECT_EQ(count_rows(connection), 2);
    {
        auto transaction = connection.begin().value();
        ASSERT_TRUE(connection.prepare("INSERT INTO t VALUES (3)").value().run());
        ASSERT_TRUE(transaction.commit());
        EXPECT_FALSE(transaction.commit().has_value());
    }
    EXPECT_EQ(count_rows(connection), 3);
    // Another connection sees only what was committed.
    auto other = SqliteConnection::open(dir.path() / "test.sqlite").value();
    EXPECT_EQ(count_rows(other), 3);
}

} // namespace
} // namespace vessa::storage
