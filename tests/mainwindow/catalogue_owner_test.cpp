/*
 * Checks that a held catalogue switches the guarded actions off and that the end of the hold gives
 * each the state its own part asked for. A hold comes either from Claim(), whose returned object
 * ends it when destroyed, or from SetHeld(), which marks and unmarks a holder by address.
 * HeldChanged tells when holding begins and ends.
 */
#include "mainwindow/catalogue_owner.h"

#include <QAction>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

struct OwnerTest : ::testing::Test {
    OwnerTest() {
        owner.Guard({&scan, &load, &spare});
        spare.setEnabled(false); // off for a reason of its own
    }
    QObject parent;
    TCatalogueOwner owner{&parent};
    // Declared after owner, so the actions are destroyed before it.
    QAction scan{"scan"}, load{"load"}, spare{"spare"}, help{"help"};
};

TEST_F(OwnerTest, HoldingDisablesTheGuardedCommandsAndLettingGoGivesBackTheirOwnState) {
    QSignalSpy triggered(&scan, &QAction::triggered);
    {
        const auto hold = owner.Claim();
        ASSERT_TRUE(hold);
        EXPECT_TRUE(owner.Held());
        EXPECT_FALSE(scan.isEnabled());
        EXPECT_FALSE(load.isEnabled());
        EXPECT_TRUE(help.isEnabled());
        // A disabled command does nothing when triggered, and no second hold is given.
        scan.trigger();
        EXPECT_EQ(triggered.count(), 0);
        EXPECT_EQ(owner.Claim(), nullptr);
        // A command its part switches on meanwhile stays off until the hold ends.
        spare.setEnabled(true);
        EXPECT_FALSE(spare.isEnabled());
        // Already off through the hold; the wish is kept and applied when the hold ends.
        load.setEnabled(false);
    }
    EXPECT_FALSE(owner.Held());
    EXPECT_TRUE(scan.isEnabled());
    EXPECT_TRUE(spare.isEnabled());
    EXPECT_FALSE(load.isEnabled());
    scan.trigger();
    EXPECT_EQ(triggered.count(), 1);
}

TEST_F(OwnerTest, TheCommandsComeBackOnlyWhenTheLastHolderLetsGo) {
    QSignalSpy changed(&owner, &TCatalogueOwner::HeldChanged);
    int listing = 0, search = 0;
    // Just the addresses of the two ints matter, as names for the holders.
    owner.SetHeld(&listing, true);
    owner.SetHeld(&listing, true); // said twice, counts once
    owner.SetHeld(&search, true);
    owner.SetHeld(&listing, false);
    EXPECT_FALSE(scan.isEnabled());
    owner.SetHeld(&search, false);
    EXPECT_TRUE(scan.isEnabled());
    EXPECT_FALSE(spare.isEnabled());
    // Five calls, two signals: one when the first holder comes, one when the last goes.
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed.at(0).at(0).toBool());
    EXPECT_FALSE(changed.at(1).at(0).toBool());
}

TEST_F(OwnerTest, AHoldEndsOnEveryWayOutOfTheOperation) {
    auto failing = [this] {
        const auto hold = owner.Claim();
        // Unwinding destroys hold before the exception reaches the test.
        throw std::runtime_error("the operation failed");
    };
    EXPECT_THROW(failing(), std::runtime_error);
    EXPECT_FALSE(owner.Held());
    EXPECT_TRUE(scan.isEnabled());
}

} // namespace
