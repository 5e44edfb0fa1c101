// The dialog of the error handler: whatever the error, it says that the
// printer does not answer, waits for a key and starts again at the home screen.
#include "app/flow.h"

namespace tavo {

Label Flow::PrinterFailure() {
  panel_top = 10;
  panel_left = 23;
  panel_bottom = 18;
  panel_right = 60;
  DrawPanel(panel_top, panel_left, panel_bottom, panel_right);
  con.Beep();
  con.MoveCursor(11, 29);
  put_text = "Stampante non risponde!!!";
  put_high = 11;
  put_low = 1;
  PutText(put_text, put_high, put_low);
  con.MoveCursor(13, 28);
  put_text = "Controllare se la stampante è"_cp437;
  put_high = 3;
  put_low = 1;
  PutText(put_text, put_high, put_low);
  con.MoveCursor(14, 28);
  put_text = "in linea e se è collegata.   "_cp437;
  put_high = 3;
  put_low = 1;
  PutText(put_text, put_high, put_low);
  con.MoveCursor(16, 28);
  put_text = "Premi un tasto per continuare";
  put_high = 3;
  put_low = 1;
  PutText(put_text, put_high, put_low);
  con.DisableTimerEvent();
  con.SetColor(pc::Black, pc::Black);
  // Any key, extended ones too, ends the wait; it is not looked at.
  while (con.PollKey().empty()) {
  }
  con.SetColor(pc::Black, pc::Black);
  return LabelOf(con.LeaveHandlerAt(IdOf(Label::HomeScreen)));
}

}  // namespace tavo
