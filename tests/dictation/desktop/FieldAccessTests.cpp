#include "dictation/desktop/DictationFieldAccess.h"

#include "FakeTextField.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::DictationAccessibility;
using vesk::test::FakeTextField;

namespace {

const Pause noPause = [](std::chrono::milliseconds) {};

struct InsertCase {
    const char* name;
    const char* before;
    std::optional<const char*> placeholder;
    TextRange selection;
    const char* glued;  // hint the application leaves glued to the end of what is typed ("" for none)
    const char* expected;
};

class Insertion : public ::testing::TestWithParam<InsertCase> {};

TEST_P(Insertion, CapturedTargetReceivesTheText)
{
    const InsertCase& c = GetParam();
    auto field = std::make_shared<FakeTextField>();
    field->text = QString::fromUtf8(c.before);
    if (c.placeholder)
        field->placeholderText = QString::fromUtf8(*c.placeholder);
    field->selection = c.selection;
    const QString glued = QString::fromUtf8(c.glued);
    if (!glued.isEmpty())
        field->rewrite = [glued](const QString& v) { return v.endsWith(glued) ? v : v + u' ' + glued; };

    const auto target = captureTarget(field);
    const QString text = QStringLiteral("hello there");
    EXPECT_TRUE(insertViaAccessibility(text, *field, target->insertLocation, target->selectionLength,
                                       target->fieldChrome, noPause));
    EXPECT_EQ(field->text.toStdString(), std::string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, Insertion, ::testing::Values(
    InsertCase{"empty", "", std::nullopt, {0, 0}, "", "hello there"},
    InsertCase{"placeholderAsValue", "Ask anything", std::nullopt, {0, 0}, "", "hello there"},
    InsertCase{"placeholderAttribute", "", "Type a message", {0, 0}, "", "hello there"},
    InsertCase{"caretInText", "say  now", std::nullopt, {4, 0}, "", "say hello there now"},
    InsertCase{"selectionReplaced", "say WHAT now", std::nullopt, {4, 4}, "", "say hello there now"},
    InsertCase{"hintGluedBack", "Reply", "Reply", {0, 0}, "Reply", "hello there"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Insertion, AWriteCutShortLeavesTheFieldAsItWas)
{
    // Each write keeps only what comes before the NUL: the selection's replacement and the whole value both fail
    // their check, and nothing of the text may stay for the clipboard's paste to follow.
    const struct {
        const char* name;
        TextRange selection;
    } cases[] = {{"caret at the end", {9, 0}}, {"selection replaced", {5, 4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTextField field;
        field.text = QStringLiteral("keep this");
        field.selection = c.selection;
        field.writesEndAt = QChar(0);
        EXPECT_FALSE(insertViaAccessibility(QStringLiteral(" and") + QChar(0) + QStringLiteral(" the rest"), field, c.selection.location,
                                            c.selection.length, std::nullopt, noPause));
        EXPECT_EQ(field.text, QStringLiteral("keep this"));
        EXPECT_EQ(field.selection.location, c.selection.location);
        EXPECT_EQ(field.selection.length, c.selection.length);
    }
}

TEST(Insertion, APasswordFieldIsNeverWritten)
{
    FakeTextField field;
    field.password = true;
    field.roleName = QStringLiteral("password text");
    EXPECT_FALSE(insertViaAccessibility(QStringLiteral("secret"), field, 0, 0, std::nullopt, noPause));
    EXPECT_EQ(field.writes, 0);
    EXPECT_FALSE(isTextInputElement(field));
}

TEST(Insertion, TheWalkSkipsAPasswordFieldForItsTextInputAncestorWithinSixteenElements)
{
    auto top = std::make_shared<FakeTextField>();
    top->roleName = QStringLiteral("document web");
    top->editable = false;
    std::shared_ptr<AccessibleElement> chain = top;
    for (int i = 0; i < maxAncestorWalk - 2; ++i) {
        auto panel = std::make_shared<FakeTextField>();
        panel->roleName = QStringLiteral("panel");
        panel->editable = false;
        panel->parentElement = chain;
        chain = panel;
    }
    auto password = std::make_shared<FakeTextField>();
    password->password = true;
    password->parentElement = chain;
    EXPECT_EQ(nearestTextInputElement(password), top);  // the 16th element examined

    auto extra = std::make_shared<FakeTextField>();
    extra->roleName = QStringLiteral("panel");
    extra->editable = false;
    extra->parentElement = password;
    EXPECT_EQ(nearestTextInputElement(extra), nullptr);  // the web area is the 17th
}

struct CheckCase {
    const char* name;
    const char* before;
    int location;
    int length;
    const char* readBack;
    bool confirmed;
};

class InsertionCheckRules : public ::testing::TestWithParam<CheckCase> {};

TEST_P(InsertionCheckRules, Decide)
{
    const CheckCase& c = GetParam();
    const InsertionCheck check{QStringLiteral("new"), QString::fromUtf8(c.before), std::nullopt, c.location, c.length};
    EXPECT_EQ(insertionConfirmed(check, QString::fromUtf8(c.readBack)), c.confirmed);
}

INSTANTIATE_TEST_SUITE_P(Table, InsertionCheckRules, ::testing::Values(
    CheckCase{"exact", "ab", 1, 0, "anewb", true},
    CheckCase{"textMissing", "ab", 1, 0, "ab", false},
    CheckCase{"caretElsewhereStillContains", "ab", 1, 0, "abnew", true},
    CheckCase{"selectionReplaced", "a XY b", 2, 2, "a new b", true},
    CheckCase{"selectionKeptBeside", "a XY b", 2, 2, "a newXY b", false},
    CheckCase{"lengthWithinOne", "a XY b", 2, 2, "a  new b", true},
    CheckCase{"lengthOffByTwo", "a XY b", 2, 2, "a   new  b", false},
    CheckCase{"emptyFieldTextAtStart", "", 0, 0, "new!", true},
    CheckCase{"emptyFieldTextInside", "", 0, 0, "xnewx", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FieldFingerprint, JoinsProcessRoleTitleAndGeometry)
{
    FakeTextField field;
    EXPECT_EQ(fieldFingerprint(field), QStringLiteral("4242|entry|field|10|20|300|30"));
}

TEST(CaretPlacement, GoesAfterTheInsertedText)
{
    FakeTextField field;
    field.text = QStringLiteral("say 👋 hello now");
    placeCaretAfterInsertion(field, QStringLiteral("👋 hello"), 4, std::nullopt);
    EXPECT_EQ(field.selection, (TextRange{12, 0}));  // UTF-16 units: the emoji counts two
    field.text = QStringLiteral("hello");
    placeCaretAfterInsertion(field, QStringLiteral("hello"), 0, std::nullopt);
    EXPECT_EQ(field.selection, (TextRange{5, 0}));
}

}  // namespace
