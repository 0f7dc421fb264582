#include "EventLoop.h"
#include "InMemorySecretStore.h"
#include "config/Keychain.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QString kService = QString::fromLatin1(Keychain::apiTokenService);
const QString kAccount = QString::fromLatin1(Keychain::apiTokenAccount);
const QPair<QString, QString> kCurrent{kService, kAccount};
const QPair<QString, QString> kFormer1{"zz.vesk.VeskAssistant", "DoviAPIToken"};
const QPair<QString, QString> kFormer2{"zz.dovrin.DoviAssistant", "DoviAPIToken"};
const QPair<QString, QString> kFormer3{"zz.dovrin.DoviAssistant", "VeskAPIToken"};

}  // namespace

TEST(Keychain, FormerItemsAreSearchedInOrder)
{
    EXPECT_EQ(Keychain::formerAPITokenItems(), (QList<QPair<QString, QString>>{kFormer1, kFormer2, kFormer3}));
}

TEST(Keychain, ReadingGivesTheTextOrNothing)
{
    test::InMemorySecretStore store;
    EXPECT_FALSE(test::runTask(Keychain::readString(kService, kAccount)).has_value());
    store.items[kCurrent] = QByteArray();
    EXPECT_EQ(test::runTask(Keychain::readString(kService, kAccount)), QString(""));
    store.items[kCurrent] = QByteArray("caf\xc3\xa9");
    EXPECT_EQ(test::runTask(Keychain::readString(kService, kAccount)), QString::fromUtf8("café"));
    store.items[kCurrent] = QByteArray("bad \xff\xfe bytes");
    EXPECT_FALSE(test::runTask(Keychain::readString(kService, kAccount)).has_value());
}

TEST(Keychain, ACurrentTokenWinsEvenWhenEmpty)
{
    test::InMemorySecretStore store;
    store.items[kCurrent] = QByteArray();
    store.items[kFormer1] = "vesk_former";
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString(""));
    EXPECT_TRUE(store.items.contains(kFormer1));
    EXPECT_EQ(store.writeCount, 0);
}

TEST(Keychain, AFormerTokenMovesToTheCurrentItem)
{
    const struct {
        QList<QPair<QPair<QString, QString>, QByteArray>> former;
        QString expected;
    } cases[] = {
        {{{kFormer3, "vesk_three"}}, "vesk_three"},
        {{{kFormer2, "dovi_two"}, {kFormer1, "dovi_one"}}, "dovi_one"},
        {{{kFormer2, "dovi_two"}, {kFormer3, "vesk_three"}}, "dovi_two"},
    };
    for (const auto& c : cases) {
        test::InMemorySecretStore store;
        for (const auto& [item, value] : c.former)
            store.items[item] = value;
        EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), c.expected);
        EXPECT_EQ(store.items.value(kCurrent), c.expected.toUtf8());
        EXPECT_EQ(store.items.size(), 1) << "former items must be gone";
    }
    test::InMemorySecretStore empty;
    EXPECT_FALSE(test::runTask(Keychain::loadAPIToken()).has_value());
}

TEST(Keychain, AFailedMoveKeepsTheFormerItemForTheNextLoad)
{
    test::InMemorySecretStore store;
    store.items[kFormer2] = "dovi_two";
    store.failWritesWith = 5;
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("dovi_two"));
    EXPECT_TRUE(store.items.contains(kFormer2));
    EXPECT_FALSE(store.items.contains(kCurrent));
    test::runTask(Keychain::remove(kService, kAccount));  // forget the value kept in memory, as at the next launch
    store.failWritesWith = 0;
    EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("dovi_two"));
    EXPECT_EQ(store.items.keys(), (QList<QPair<QString, QString>>{kCurrent}));
}

TEST(Keychain, SaveReplacesAndAFailedSaveKeepsTheNewTokenInMemoryOnly)
{
    test::InMemorySecretStore store;
    test::runTask(Keychain::save(kService, kAccount, "vesk_first"));
    test::runTask(Keychain::save(kService, kAccount, "vesk_second"));
    EXPECT_EQ(store.items.value(kCurrent), "vesk_second");

    for (const int status : {-25308, 5}) {
        store.failWritesWith = status;
        try {
            test::runTask(Keychain::save(kService, kAccount, "vesk_new"));
            ADD_FAILURE() << "a refused save must throw";
        } catch (const KeychainError& error) {
            EXPECT_EQ(error.kind(), KeychainError::Kind::saveFailed);
            EXPECT_EQ(error.status(), status);
            EXPECT_EQ(error.description(),
                      QString("Failed to save credential to Keychain (status %1).").arg(status));
        }
        // The token the user just obtained is not lost for this session, and nothing holds it but memory.
        EXPECT_EQ(test::runTask(Keychain::loadAPIToken()), QString("vesk_new"));
        EXPECT_FALSE(store.items.contains(kCurrent));
    }
    // Once the store works again, a save makes it permanent; sign-out forgets it everywhere.
    store.failWritesWith = 0;
    test::runTask(Keychain::save(kService, kAccount, "vesk_new"));
    EXPECT_EQ(store.items.value(kCurrent), "vesk_new");
    store.failWritesWith = 7;
    EXPECT_THROW(test::runTask(Keychain::save(kService, kAccount, "vesk_other")), KeychainError);
    test::runTask(Keychain::remove(kService, kAccount));
    test::runTask(Keychain::removeFormerAPITokens());
    EXPECT_FALSE(test::runTask(Keychain::loadAPIToken()).has_value());
}

TEST(Keychain, ReadFailedDescription)
{
    EXPECT_EQ(KeychainError::readFailed(-25300).description(),
              "Failed to read credential from Keychain (status -25300).");
}
