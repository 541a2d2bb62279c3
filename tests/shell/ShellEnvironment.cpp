#include "Cadrion/model/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The user defaults of every test live in one temporary folder, set before any shared object reads them
// (the shared objects keep the instance they were made with).
class ShellEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        brisma::Defaults::useLocation(dir_->path());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

} // namespace
