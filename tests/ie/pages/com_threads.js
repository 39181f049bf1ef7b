// The COM add-in fixture's own thread calls every host operation, early-bound and late-bound,
// while the page goes on: its events, status lines, resets and error reports are queued and
// reach the page on its own thread, in the order the thread made them; the profile, the boxes
// and the object itself (through the connection's context) are refused there without
// reaching the page, and the platform information it reads is the record the page's thread
// made. A thread that outlives Done reaches no site: its events are refused, whether the page
// ended the site or let it go.
function has(text, part) { return text.indexOf(part) >= 0; }

// What the fixture's thread hears, early-bound and late-bound (a report of host_exercise.cpp).
var heardOnItsThread = ["status=00000000,00000000;",
                        "profile=80004005,80004005,80004005:0:,80004005:0:;",
                        "error=00000000;",
                        "events=00000000,00000000:depth,00000000,00000000;",
                        "boxes=80004005:0:,80004005;",
                        "windows=80004001;",
                        "|late:profile=80004005,80004005,80004005:0:;",
                        "events=00000000,00000000:depth,00000000,00000000;",
                        "status=00000000,00000000,00000000,80004001;",
                        "context=80004005,80004005:0:,80004005:3:1:8:two;"];

// The depth a round reads back is the site's, which the page's own rounds set as well (7
// early-bound, 9 late-bound): either may be the last set when the thread reads it. The
// fixture keeps each distinct round once, as it read it, so each round's depth is made
// neutral before the rounds are compared.
function neutralDepth(round) {
    return round.replace(/(events=00000000,00000000:)[79],/g, "$1depth,");
}

function checkHeard(reports, platform, what) {
    var lines = reports.split("\n");
    check(lines.length >= 2 && lines[lines.length - 1] == "", what + ": no rounds: " + reports);
    var round = neutralDepth(lines[0]);
    for (var r = 1; r < lines.length - 1; r++) {
        check(neutralDepth(lines[r]) == round, what + ": the rounds differ: " + reports);
    }
    for (var i = 0; i < heardOnItsThread.length; i++) {
        check(has(round, heardOnItsThread[i]), what + ": no " + heardOnItsThread[i] + " in " +
                                               round);
    }
    check(has(round, "platform=" + platform + ";"), what + ": platform in " + round);
}

// checkHeard itself, on rounds as the fixture reports them: whichever depth each round read,
// the rounds agree; rounds that differ in anything else do not.
function checkCheckHeard() {
    function round(early, late, windows) {
        var text = "early:" + heardOnItsThread.join("").replace("windows=80004001;", windows) +
                   "platform=P;";
        return text.replace("depth", early).replace("depth", late) + "\n";
    }
    var same = "windows=80004001;", other = "windows=00000000;";
    var cases = [{reports: round(7, 9, same) + round(7, 7, same) + round(9, 9, same), agree: true},
                 {reports: round(7, 9, same) + round(7, 9, other), agree: false}];
    for (var c = 0; c < cases.length; c++) {
        var agreed = true;
        try {
            checkHeard(cases[c].reports, "P", "case " + c);
        } catch (e) {
            if (!(e instanceof Failure)) throw e;
            agreed = false;
        }
        check(agreed == cases[c].agree, "checkHeard " + (agreed ? "passed" : "failed") +
                                        " on " + cases[c].reports);
    }
}

// The page's calls since `from`, by name.
function countsSince(recorder, from) {
    var counts = {};
    for (var i = from; i < recorder.calls.length; i++) {
        var call = recorder.calls[i];
        check(call.sameThread, call.name + " reached the page on another thread");
        counts[call.name] = (counts[call.name] || 0) + 1;
    }
    return counts;
}

// What the page hears of one round of the thread, in order: each early-bound call, the error
// of the refused read told to the connection's error log among them, then each late-bound one.
var oneRound = ["setStatusLine(Busy)", "resetStatusLine()", "addError(0,Velmor,,0)",
                "addError(7,Probe,Something failed,-2147467260)", "externalEvent(Probe,Exercise,early)",
                "externalEvent(Probe,Late,dispatch)", "setStatusLine(Late busy)", "resetStatusLine()",
                "addError(3,Probe,Late failure,-2147467260)"];

runPage(function () {
    checkCheckHeard();
    var recorder = new Recorder();
    var service = new ActiveXObject("QuillonIE.AddInServiceEx");
    service.init(makeListener(recorder));
    service.loadAddIn("T", "", 1);
    var probe = service.createInstance("T.Probe");
    var site = service.createInstance("T.Probe");

    // Before the page's thread was asked for the platform information there is none to read.
    var start = recorder.calls.length;
    site.call("StartExercise", [1]);
    checkHeard(site.call("AwaitExercise", []), "80004005", "before any platform record");
    check(host.pumpUntil(function () { return recorder.calls.length >= start + oneRound.length; },
                         10000), "the thread's round did not reach the page within 10 s");
    var heard = [];
    for (var c = start; c < recorder.calls.length; c++) {
        var call = recorder.calls[c];
        check(call.sameThread, call.name + " reached the page on another thread");
        heard[heard.length] = call.name + "(" + call.args.join(",") + ")";
    }
    check(heard.join(" ") == oneRound.join(" "), "the page heard " + heard.join(" "));

    // The thread goes on while the page's own thread calls every operation itself. The page
    // makes the platform record first: the thread's first round may come before the page's.
    var rounds = 20, pageRounds = 5;
    site.call("Exercise", []);
    var before = recorder.calls.length;
    site.call("StartExercise", [rounds]);
    for (var i = 0; i < pageRounds; i++) site.call("Exercise", []);
    checkHeard(site.call("AwaitExercise", []), "00000000:11.0|PageHost/1.0|-1",
               "while the page ran");
    var expected = {externalEvent: 2 * rounds + pageRounds, setStatusLine: 2 * rounds + pageRounds,
                    resetStatusLine: 2 * rounds + pageRounds, addError: 3 * rounds + pageRounds,
                    registerProfileAs: pageRounds, writeValue: pageRounds,
                    readValue: 2 * pageRounds, queryBox: pageRounds, messageBox: pageRounds};
    check(host.pumpUntil(function () {
        var counts = countsSince(recorder, before);
        return (counts.externalEvent || 0) >= expected.externalEvent &&
               (counts.addError || 0) >= expected.addError;
    }, 10000), "the thread's rounds did not reach the page within 10 s");
    var counts = countsSince(recorder, before);
    for (var name in expected) {
        check(counts[name] == expected[name], name + ": " + counts[name] + " calls, " +
                                              expected[name] + " expected");
    }
    for (var got in counts) check(got in expected, "the page was called: " + got);

    // A thread that outlives Done: its events reach nothing once the site has ended or gone.
    var ways = ["done", "release"];
    for (var w = 0; w < ways.length; w++) {
        var ending = service.createInstance("T.Probe");
        ending.call("OutliveDone", [0]);
        var last = recorder.calls.length;
        if (ways[w] == "done") {
            ending.done();
        } else {
            service.releaseObject(ending);
            ending = null;
            CollectGarbage();
        }
        var accepted = probe.call("SendLateEvents", [3]);
        check(accepted == 0, ways[w] + ": " + accepted + " late events accepted");
        host.waitTick();
        check(recorder.calls.length == last, ways[w] + ": the page was called after the end: " +
              (recorder.calls.length > last ? recorder.calls[last].name : ""));
    }
    site.done();
    probe.done();
    return rounds + " rounds from the add-in's thread heard by their routes";
});
