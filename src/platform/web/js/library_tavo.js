// The functions the program calls in the page (page_bridge.cpp declares
// them). Each hands its work to Module.tavoPage, the object that main.js
// passes in; tavo_sleep is where the program sleeps, through Asyncify.
mergeInto(LibraryManager.library, {
  tavo_present: function (page, bytes, row, column, shape) {
    Module.tavoPage.present(HEAPU8.slice(page, page + bytes), row, column, shape);
  },
  tavo_beep: function () {
    Module.tavoPage.beep();
  },
  tavo_sleep__deps: ['$Asyncify'],
  tavo_sleep: function (timeout_ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.tavoPage.sleep(timeout_ms, wakeUp);
    });
  },
  tavo_monotonic_ms: function () {
    return performance.now();
  },
  tavo_now: function (fields) {
    var now = new Date();
    var values = [now.getFullYear(), now.getMonth() + 1, now.getDate(), now.getHours(),
                  now.getMinutes(), now.getSeconds(), Math.floor(now.getMilliseconds() / 10)];
    for (var i = 0; i < values.length; i++) HEAP32[(fields >> 2) + i] = values[i];
  },
  tavo_can_print: function () {
    return Module.tavoPage.canPrint() ? 1 : 0;
  },
  tavo_print_job: function (bytes, size) {
    return Module.tavoPage.printJob(HEAPU8.slice(bytes, bytes + size)) ? 1 : 0;
  },
  tavo_ended: function (code) {
    Module.tavoPage.ended(code);
  },
});
