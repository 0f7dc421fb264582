#pragma once

// Whole meetings of many sprint reviews as an English, German, French, Chinese, Greek or Korean speaker might hold
// them: the same lines in every sprint, marked with the sprint's number, a minute apart as they were said. The
// English, German and Chinese ones are the meetings whose review requests are kept in review-prompts/.
#include "companion/MeetingCoachContext.h"
#include "companion/MeetingCoachEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vesk::test {

struct SprintLine {
    int minute;  // into the sprint
    bool byRecorder;
    QString text;
};

struct SprintMeeting {
    QString counterpart;
    int minutesPerSprint = 0;
    QList<SprintLine> lines;
    // The mark after every line, with %1 for the sprint's number.
    QString sprintMark;
    int sprints = 40;
    // Whether the first sprint's lines carry the mark too.
    bool firstSprintMarked = true;
};

// The meeting's lines from 09:00 in the tests' pinned time zone (nine hours east of UTC).
inline QList<MeetingCoachEntry> sprintMeetingLines(const SprintMeeting& meeting)
{
    const QDateTime start(QDate(2026, 3, 4), QTime(0, 0), Qt::UTC);
    QList<MeetingCoachEntry> entries;
    for (int sprint = 1; sprint <= meeting.sprints; ++sprint) {
        const QString mark = sprint > 1 || meeting.firstSprintMarked ? meeting.sprintMark.arg(sprint) : QString();
        for (const SprintLine& line : meeting.lines)
            entries.append({line.byRecorder ? QStringLiteral("Me") : QStringLiteral("Them"), line.text + mark,
                            start.addSecs(qint64((sprint - 1) * meeting.minutesPerSprint + line.minute) * 60)});
    }
    return entries;
}

inline MeetingCoachContext sprintMeetingContext(const SprintMeeting& meeting, const QString& language)
{
    MeetingCoachContext context{QStringLiteral("Android release and Meta pixel sync"),
                                QStringLiteral("Brightside Shop"), QStringLiteral("You"), {meeting.counterpart}};
    context.language = language;
    return context;
}

inline const SprintMeeting englishSprintMeeting{
    QStringLiteral("Alex"),
    17,
    {{0, true, "Morning Alex, thanks for joining, let's go through the Android release and the Meta pixel work."},
     {1, false, "Sure. So the build from Tuesday passed QA except for the login crash on Android 12."},
     {2, true,
      "Right, I fixed the login crash yesterday, the patch is on the release branch and I'll upload the build to "
      "Google Play tonight."},
     {7, true, "On the Meta pixel, the purchase events are firing twice on the checkout page."},
     {8, false, "I saw that in the events manager. I think the tag manager and the app both send the event."},
     {9, true, "I'll remove the duplicate event from the app and keep the server side conversions API as the source."},
     {11, false, "Okay. And the CRM integration, do we still sync the leads to HubSpot every hour?"},
     {14, false, "Fine. Let's decide that the release is Friday and the pixel fix goes in the same build."},
     {15, true,
      "Agreed. Friday release with the pixel fix, screenshots from you by Thursday, and I'll watch the crash reports "
      "over the weekend."}},
    QStringLiteral(" That holds for sprint %1 too."),
    30,
    false};

inline const SprintMeeting germanSprintMeeting{
    QString::fromUtf8("Jürgen"),
    14,
    {{0, true,
      QString::fromUtf8(
          "Morgen Alex, danke fürs Kommen, lass uns das Android-Release und die Meta-Pixel-Arbeit durchgehen.")},
     {1, false,
      QString::fromUtf8(
          "Klar. Der Build von Dienstag hat die QA bestanden, bis auf den Login-Absturz unter Android 12.")},
     {2, true,
      QString::fromUtf8("Richtig, den Login-Absturz habe ich gestern behoben, der Patch ist im Release-Branch und ich "
                        "lade den Build heute Abend bei Google Play hoch.")},
     {6, true, QString::fromUtf8("Beim Meta-Pixel werden die Kauf-Events auf der Checkout-Seite doppelt ausgelöst.")},
     {7, false,
      QString::fromUtf8(
          "Das habe ich im Events Manager gesehen. Ich glaube, der Tag Manager und die App senden beide das Event.")},
     {8, true,
      QString::fromUtf8(
          "Ich entferne das doppelte Event aus der App und behalte die serverseitige Conversions API als Quelle.")},
     {9, false,
      QString::fromUtf8(
          "Okay. Und die CRM-Integration, synchronisieren wir die Leads weiterhin stündlich mit HubSpot?")},
     {11, false,
      QString::fromUtf8("Gut. Dann legen wir fest: Release am Freitag, und der Pixel-Fix kommt in denselben Build.")},
     {12, true,
      QString::fromUtf8("Einverstanden. Release am Freitag mit Pixel-Fix, Screenshots von dir bis Donnerstag, und ich "
                        "beobachte am Wochenende die Absturzberichte.")}},
    QStringLiteral(" (Sprint %1)")};

inline const SprintMeeting frenchSprintMeeting{
    QStringLiteral("Amélie"),
    14,
    {{0, true,
      QString::fromUtf8("Bonjour Alex, merci d'être là, passons en revue la sortie Android et le travail sur le pixel "
                        "Meta.")},
     {1, false,
      QString::fromUtf8("D'accord. Le build de mardi a passé la QA, sauf le plantage à la connexion sous Android 12.")},
     {2, true,
      QString::fromUtf8("Oui, j'ai corrigé le plantage hier, le correctif est sur la branche de sortie et je publie "
                        "le build sur Google Play ce soir.")},
     {6, true,
      QString::fromUtf8("Côté pixel Meta, les événements d'achat sont déclenchés deux fois sur la page de paiement.")},
     {7, false,
      QString::fromUtf8("Je l'ai vu dans le gestionnaire d'événements. Je pense que le tag manager et l'app envoient "
                        "tous les deux l'événement.")},
     {8, true,
      QString::fromUtf8("Je retire l'événement en double de l'app et je garde l'API Conversions côté serveur comme "
                        "source.")},
     {9, false,
      QString::fromUtf8("Très bien. Et l'intégration CRM, on synchronise toujours les leads avec HubSpot toutes les "
                        "heures ?")},
     {11, false,
      QString::fromUtf8("Bon. Décidons-le : sortie vendredi, et la correction du pixel part dans le même build.")},
     {12, true,
      QString::fromUtf8("Entendu. Sortie vendredi avec la correction du pixel, les captures d'écran de ta part d'ici "
                        "jeudi, et je surveille les rapports de plantage ce week-end.")}},
    QString::fromUtf8(" (sprint %1)")};

// Its first two lines in every sprint name the release in English words; the rest are all Chinese.
inline const SprintMeeting chineseSprintMeeting{
    QString::fromUtf8("张伟"),
    14,
    {{0, true, QString::fromUtf8("早上好 Alex，谢谢你来参加，我们来过一下 Android 发布和 Meta 像素的工作。")},
     {1, false, QString::fromUtf8("好的。周二的构建通过了 QA，只有 Android 12 上登录崩溃的问题。")},
     {2, true,
      QString::fromUtf8("对，登录崩溃我昨天已经修好了，补丁在发布分支上，今晚我把构建上传到 Google Play。")},
     {6, true, QString::fromUtf8("脸书像素那边，结账页面上的购买事件被触发了两次。")},
     {7, false, QString::fromUtf8("我在事件管理器里看到了。我觉得标签管理器和应用都在发送这个事件。")},
     {8, true, QString::fromUtf8("我把应用里重复的事件去掉，保留服务器端的转化接口作为唯一来源。")},
     {9, false, QString::fromUtf8("好的。那客户管理系统的集成呢，我们还是每小时把潜在客户同步到 HubSpot 吗？")},
     {11, false, QString::fromUtf8("行。那就定下来：周五发布，像素的修复放进同一个构建。")},
     {12, true,
      QString::fromUtf8("同意。周五发布并带上像素修复，你周四之前把截图给我，周末我盯着崩溃报告。")}},
    QString::fromUtf8("（第%1个冲刺）")};

inline const SprintMeeting greekSprintMeeting{
    QString::fromUtf8("Νίκος"),
    14,
    {{0, true,
      QString::fromUtf8("Καλημέρα Άλεξ, ευχαριστώ που ήρθες, ας δούμε την έκδοση Android και τη δουλειά με το pixel "
                        "της Meta.")},
     {1, false,
      QString::fromUtf8(
          "Βεβαίως. Το build της Τρίτης πέρασε το QA εκτός από το crash στη σύνδεση στο Android 12.")},
     {2, true,
      QString::fromUtf8("Σωστά, το crash στη σύνδεση το διόρθωσα χθες, το patch είναι στο release branch και θα "
                        "ανεβάσω το build στο Google Play απόψε.")},
     {6, true,
      QString::fromUtf8("Για το pixel της Meta, τα γεγονότα αγοράς καταγράφονται δύο φορές στη σελίδα ολοκλήρωσης "
                        "παραγγελίας.")},
     {8, true,
      QString::fromUtf8("Θα αφαιρέσω το διπλό γεγονός από την εφαρμογή και θα κρατήσω το Conversions API του "
                        "διακομιστή ως πηγή.")},
     {11, false,
      QString::fromUtf8("Καλά. Ας αποφασίσουμε ότι η έκδοση είναι την Παρασκευή και η διόρθωση του pixel μπαίνει "
                        "στο ίδιο build.")},
     {12, true,
      QString::fromUtf8("Συμφωνούμε. Έκδοση την Παρασκευή με τη διόρθωση του pixel, στιγμιότυπα από σένα μέχρι την "
                        "Πέμπτη, και θα παρακολουθώ τις αναφορές σφαλμάτων το Σαββατοκύριακο.")}},
    QString::fromUtf8(" (σπριντ %1)")};

// Korean is written with spaces between words, in Hangul, which has no weight of its own in the token estimate:
// every syllable counts as the three bytes of its UTF-8.
inline const SprintMeeting koreanSprintMeeting{
    QString::fromUtf8("민준"),
    14,
    {{0, true,
      QString::fromUtf8("좋은 아침이에요 민준 씨, 오늘은 안드로이드 출시와 메타 픽셀 작업을 같이 살펴봐요.")},
     {1, false,
      QString::fromUtf8("네. 화요일 빌드는 안드로이드 12의 로그인 오류를 빼고 품질 검사를 모두 통과했어요.")},
     {2, true,
      QString::fromUtf8("맞아요, 로그인 오류는 어제 고쳤고 패치는 출시 브랜치에 있어요. 오늘 밤 구글 플레이에 빌드를 "
                        "올릴게요.")},
     {6, true, QString::fromUtf8("메타 픽셀 쪽은 결제 페이지에서 구매 이벤트가 두 번씩 기록되고 있어요.")},
     {7, false,
      QString::fromUtf8("이벤트 관리자에서 저도 봤어요. 태그 관리자와 앱이 둘 다 이벤트를 보내는 것 같아요.")},
     {8, true, QString::fromUtf8("앱에서 중복 이벤트를 지우고 서버 쪽 전환 API를 유일한 출처로 남겨 둘게요.")},
     {9, false,
      QString::fromUtf8("좋아요. 그럼 고객 관리 시스템 연동은요, 잠재 고객을 여전히 한 시간마다 동기화하나요?")},
     {11, false, QString::fromUtf8("그럼 이렇게 정해요. 출시는 금요일이고 픽셀 수정도 같은 빌드에 넣어요.")},
     {12, true,
      QString::fromUtf8("동의해요. 금요일에 픽셀 수정과 함께 출시하고, 스크린샷은 목요일까지 주시면 주말 동안 오류 "
                        "보고서를 지켜볼게요.")}},
    QString::fromUtf8(" (%1번째 스프린트)"),
    16};

}  // namespace vesk::test
