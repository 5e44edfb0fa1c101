// tavo in a browser page: the program on the web platform; its end is told
// to the page, which offers to start it again.
#include "app/flow.h"
#include "platform/web/page_bridge.h"
#include "platform/web/web_platform.h"

int main() {
  int code = 0;
  {
    tavo::web::WebPlatform platform;
    try {
      tavo::RunProgram(platform);
    } catch (const tavo::web::Ended& ended) {
      code = ended.code;
    } catch (...) {
      // Only a fault of the program itself gets here (memory ran out, say):
      // the page still learns of the end, as the fatal status.
      code = 255;
    }
  }
  tavo::web::PageEnded(code);
  return code;
}
