// The stand-in add-in's own threads call every host operation: their events, error reports,
// status lines and resets are queued and reach the page on its own thread, in the order they
// were made; the profile and the message boxes are refused there without reaching the page;
// the platform information they read is the record the page's thread made; and a site the
// page lets go while they run ends on the page's thread.

// The page's calls since `from`, each checked to come on the page's thread.
function callsSince(recorder, from) {
    var calls = [];
    for (var i = from; i < recorder.calls.length; i++) {
        var call = recorder.calls[i];
        check(call.sameThread, call.name + " reached the page on another thread");
        calls[calls.length] = call.name + "(" + call.args.join(",") + ")";
    }
    return calls;
}

runPage(function () {
    var recorder = new Recorder();
    var service = new ActiveXObject("QuillonIE.AddInServiceEx");
    service.init(makeListener(recorder));
    service.loadAddIn("", "", 2);
    var probe = service.createInstance("Stub");  // the probe site, which the service keeps
    var info = "11.0|PageHost/1.0";
    var answered = "alert=0 confirm=0 error=1 read=0 code=ffffffff write=0 profile=0 status=1 " +
                   "depth=7 info=" + info;

    // One round from a thread of the add-in's own, between two events of that thread.
    var single = service.createInstance("Stub");
    check(single.call("Platform", []) == info, "Platform() on the page's thread");
    var start = recorder.calls.length;
    var said = single.call("RoundOffThread", []);
    check(said == answered, "the round's thread heard " + said);
    check(host.pumpUntil(function () { return recorder.named("externalEvent").length >= 2; },
                         10000), "the thread's 2 events did not come within 10 s");
    var heard = callsSince(recorder, start).join(" ");
    var expected = "externalEvent(stub,before,) addError(1,off,off,0) setStatusLine(off) " +
                   "resetStatusLine() externalEvent(stub,after,)";
    check(heard == expected, "the page heard " + heard);
    single.done();

    var routed = {addError: true, setStatusLine: true, resetStatusLine: true};
    var ways = ["done", "release"];
    for (var w = 0; w < ways.length; w++) {
        var site = service.createInstance("Stub");
        check(site.call("Platform", []) == info, ways[w] + ": Platform() on the page's thread");
        var before = recorder.calls.length;
        site.call("StartCallers", [2]);
        for (var i = 0; i < 20; i++) {
            check(site.call("Platform", []) == info, ways[w] + ": Platform() while the threads run");
        }
        var seen = site.call("AwaitCallers", []);
        check(seen == answered + ";" + answered, ways[w] + ": the threads saw " + seen);
        var calls = callsSince(recorder, before);
        for (var c = 0; c < calls.length; c++) {
            var name = calls[c].substring(0, calls[c].indexOf("("));
            check(name in routed, ways[w] + ": the page was called: " + calls[c]);
        }
        if (ways[w] == "done") {
            site.done();
        } else {
            service.releaseObject(site);
            site = null;
            CollectGarbage();
        }
    }
    check(probe.call("Platform", []) == info, "the probe site after the others ended");
    return "the add-in's threads heard by their routes, the platform record read";
});
