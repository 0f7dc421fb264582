#pragma once

namespace vesk {

// What the calendar last said of its link to Google Calendar. It is not known until the calendar has answered once
// since launch: a service that cannot be reached, or a calendar that answers with an error, says nothing about the
// link, so nothing calls it "not connected" (and offers to connect it) before the calendar itself has said so.
enum class CalendarConnection { notKnownYet, connected, notConnected };

}  // namespace vesk
