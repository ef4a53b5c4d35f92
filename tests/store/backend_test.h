#pragma once
// Fixture for behaviour that must hold on both databases: each test runs once
// on a SQLite file and once on PostgreSQL (skipped with the reason when no
// server is configured).
#include <gtest/gtest.h>

#include <memory>

#include "store/connection_pool.h"
#include "tests/store/test_data_source.h"

namespace norvane::test {

class BackendTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (const auto reason = BackendSkipReason(GetParam())) GTEST_SKIP() << *reason;
    database_ = std::make_unique<TestDataSource>(GetParam());
    pool_ = std::make_unique<ConnectionPool>(database_->source());
  }
  void TearDown() override {
    pool_.reset();
    database_.reset();
  }

  TestDataSource& database() { return *database_; }
  ConnectionPool& pool() { return *pool_; }

 private:
  std::unique_ptr<TestDataSource> database_;
  std::unique_ptr<ConnectionPool> pool_;
};

inline std::string BackendParamName(const ::testing::TestParamInfo<Backend>& info) {
  return BackendName(info.param);
}

}  // namespace norvane::test

#define NORVANE_ON_BOTH_BACKENDS(Suite)                                                                   \
  INSTANTIATE_TEST_SUITE_P(Databases, Suite,                                                              \
                           ::testing::Values(::norvane::test::Backend::kSqlite,                           \
                                             ::norvane::test::Backend::kPostgres),                        \
                           ::norvane::test::BackendParamName)
