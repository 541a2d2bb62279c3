#include "Cadrion/model/Defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every test of this program keeps its user defaults in a temporary folder, set before any shared
// object reads them.
class KitEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<QTemporaryDir>();
        brisma::Defaults::useLocation(dir_->path());
    }
    void TearDown() override { dir_.reset(); }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new KitEnvironment);

} // namespace
