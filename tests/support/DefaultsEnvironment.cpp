#include "Cadrion/model/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

// Compiled into the test programs whose shared objects read user defaults: every test of the program keeps
// them in one temporary folder, set before any shared object reads them (the shared objects keep the
// instance they were made with).

namespace {

class DefaultsEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        brisma::Defaults::useLocation(dir_->path());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new DefaultsEnvironment);

} // namespace
