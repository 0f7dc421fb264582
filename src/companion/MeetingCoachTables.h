#pragma once

// The coach's word tables. Every entry is lower case and is matched against lower-cased text. Entries that would
// only name the people, clients, churches and festivals of one developer's meetings are left out.
namespace vesk::MeetingCoach {

// Greetings and personal catch-up.
inline constexpr const char* smallTalkPhrases[] = {
    "how are ya", "how are you", "how're you", "your week started", "good thanks", "been good", "kids love",
    "slept all the way", "sleeping patterns", "aww hey", "hi mate", "hey casey", "have a great day", "take care",
    "bye bye", "thanks mate"};

// Topics of unrelated side conversations.
inline constexpr const char* offTopicPhrases[] = {
    "worship", "academic year", "basilica", "holy spirit", "leading on sunday", "apple pay", "offering basket",
    "rent a crowd", "front three rows", "special guest"};

// Non-speech tags of the recogniser ("[Laughter]", "*coughs*").
inline constexpr const char* noiseWords[] = {
    "kiss", "whisper", "laughter", "laughing", "sigh", "clap", "clapping", "tap", "tapping", "snore", "cough",
    "coughs", "gasp", "shock", "inaudible", "keyboard", "foot", "sound", "music", "birds", "bark"};

// Words of project work: apps, releases, ads and lead tracking.
inline constexpr const char* projectKeywords[] = {
    "app", "profile", "network", "hacks", "hack", "wonder", "hope", "support", "donate", "give", "carousel",
    "offline", "cache", "google play", "search console", "android", "deploy", "redeploy", "photo", "photos",
    "story of hope", "breath away", "verification", "domain", "admin", "sharing page", "inspiration",
    "sixty seconds", "60 seconds", "title and tags", "find out more", "meta", "facebook", "pixel", "events manager",
    "dataset", "data set", "brightmoor", "crm", "lead form", "lead", "ads manager", "ads campaign", "stape",
    "conversions api", "conversion", "test events", "instant form", "environment variable", "base code",
    "tracking"};

// Title words that say nothing about a meeting's subject.
inline constexpr const char* titleStopWords[] = {"zoom", "meeting", "call", "with", "casey", "harlow"};

// Phrases that mark a decision or a piece of project work.
inline constexpr const char* decisionCues[] = {
    "we should", "we need", "we'll", "we will", "let's", "going to", "agreed", "decision", "change that", "add a",
    "add the", "update", "remove", "deploy", "next step", "find out more", "support", "carousel", "offline",
    "verification", "profile", "wonder", "networks", "hacks", "sixty seconds", "60 seconds", "photo", "google",
    "android", "pixel", "meta", "dataset", "brightmoor", "events manager", "install the", "test events", "lead",
    "crm", "ads"};

// Words of a line that asks for something to be done (such a line is no greeting).
inline constexpr const char* actionWords[] = {
    "should", "need", "deploy", "add", "update", "remove", "agree", "next", "action", "follow", "send", "verify",
    "link", "page"};

// Garbled recogniser output seen in real meetings.
inline constexpr const char* junkPhrases[] = {
    "i've shared this tab", "i've shared my tab", "thank you so much", "this yeah, so let's", "so this yeah",
    "met meta-pix", "meta-pix", "picture wasn't detected", "pixel wasn't detected", "let's go to the events",
    "i don't know what happened", "i'm gonna set freakin", "death of his page"};

inline constexpr const char* fillerWords[] = {"um", "uh", "yeah", "okay", "ok", "mate", "thank you", "sorry"};

inline constexpr const char* junkOpeners[] = {"this yeah", "so this", "and then kind of", "agreed i have"};

// The rule-based review's cues of a promise or request.
inline constexpr const char* commitmentCues[] = {
    "i'll ", "i will ", "i can ", "i'll send", "i'll ask", "i'll do", "you can ", "could you ", "would you ",
    "need to ", "have to ", "by end of", "tomorrow", "this afternoon", "follow up", "i've made", "redeploy",
    "send you a link", "let me know when", "install", "set up", "add you", "debug", "copy the", "publish",
    "test event"};

// The words of a meeting about ads and lead tracking (matched as whole words).
inline constexpr const char* adTrackingWords[] = {"meta",    "pixel",       "events manager", "brightmoor",
                                                  "dataset", "ads manager", "lead"};

// Openers a cleaned sentence loses, tried once each in this order.
inline constexpr const char* fillerPrefixes[] = {"yeah ", "yep ", "yes ", "okay ", "ok ",    "so ",
                                                 "um ",   "uh ",  "mate ", "brilliant ", "cool ", "right "};

// Words of a task the recorder does at the keyboard: such a task without a known owner is the recorder's.
inline constexpr const char* technicalTaskWords[] = {"deploy", "add the", "install", "set up", "fix",
                                                     "debug",  "redeploy", "environment", "code"};

}  // namespace vesk::MeetingCoach
