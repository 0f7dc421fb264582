#pragma once

#include <QString>
#include <QStringList>

namespace vesk::test {

// What the recogniser writes in a language without spaces: the other side's sentence, a microphone copy of it, a
// copy followed by words of one's own, those words alone, and a line of one's own that shares a few words with
// the other side (no four of them in a row).
struct UnspacedMeeting {
    const char* language;
    QString remote;
    QString exactEcho;
    QString partialEcho;
    QString ownWords;
    QString sharingFewWords;
};

inline const UnspacedMeeting unspacedMeetings[] = {
    {"Chinese", "好的，我们下周一把CRM系统的报告发给客户，然后再安排一次培训。", "我们下周一把CRM系统的报告发给客户。",
     "我们下周一把CRM系统的报告发给客户，不过我还要再检查一遍数据。", "不过我还要再检查一遍数据。",
     "客户说报告里的数字我们还没核对完。"},
    {"Japanese", "来週の月曜日までに見積書をお客様に送ってください。その後で打ち合わせをしましょう。",
     "来週の月曜日までに見積書をお客様に送ってください。",
     "来週の月曜日までに見積書をお客様に送ってください。私は先に資料を確認しておきます。",
     "私は先に資料を確認しておきます。", "来週お客様から届いた資料は金曜日に私が読みます。"},
};

// Chinese lines of 30 characters each, as a meeting's transcript holds them.
inline const QStringList chineseLines{
    QStringLiteral("我们今天主要想讨论一下第二季度的预算安排和新产品的上线时间。"),
    QStringLiteral("财务部门希望在本月底之前拿到所有项目的成本明细和人员计划表。"),
    QStringLiteral("客户那边已经确认了需求文档，下周一我们就能正式开始开发工作。"),
    QStringLiteral("测试环境还有一些小问题，运维同事说周三之前应该能够全部修好。"),
    QStringLiteral("市场部门建议把发布会推迟两周，这样宣传材料可以准备得更充分。"),
    QStringLiteral("如果大家都没有其他问题的话，我们就按照这个计划继续推进下去。"),
};

}  // namespace vesk::test
