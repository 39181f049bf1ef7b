// A claim the real add-in refuses, by Claim and by writing Claimed: the page's addError hears
// why during the call, on the page's thread, and the call answers as a refused claim always
// has (the method fails with E_FAIL, the property write succeeds). A page that closes the
// object, ends it with done() or lets it go from inside that report gets the call back
// whole, and the site then answers as the page left it. The port opens but is no serial
// line; the reason's words are the Windows reader's own.
var kPort = "\\\\.\\NUL";
var kReportStart = "Port " + kPort + " cannot be claimed: ";

runPage(function () {
    var recorder = new Recorder();
    var page = { onError: null };
    var service = loadedService(makeAnsweringListener(recorder, page), "Scandor");

    var routes = [
        { name: "Claim", claim: function (s) { s.call("Claim", []); }, thrown: "80004005" },
        { name: "Claimed = true", claim: function (s) { s.setPropertyValue("Claimed", true); },
          thrown: "none" }
    ];
    var ways = ["nothing", "close", "done", "release"];
    var reason = "";
    for (var r = 0; r < routes.length; r++) {
        for (var i = 0; i < ways.length; i++) {
            var how = ways[i];
            var way = routes[r].name + ", answered with " + how;
            var site = service.createInstance("Scandor");
            site.setPropertyValue("Port", kPort);
            page.onError = function () {
                if (how == "close") {
                    site.call("Close", []);
                } else if (how == "done") {
                    site.done();
                } else if (how == "release") {
                    service.releaseObject(site);
                    site = null;
                    CollectGarbage();
                }
            };
            var before = recorder.named("addError").length;
            var claim = routes[r].claim;
            var thrown = failure(function () { claim(site); });
            page.onError = null;
            check(thrown == routes[r].thrown, way + ": the claim threw " + thrown);
            var reports = recorder.named("addError");
            check(reports.length == before + 1,
                  way + ": " + (reports.length - before) + " reports during the call");
            var e = reports[reports.length - 1];
            check(e.sameThread, way + ": the report came on another thread");
            check(e.args.length == 4 && e.args[0] == 1001 && e.args[1] == "Scandor" &&
                  e.args[3] == 0, way + ": addError(" + e.args.join(", ") + ")");
            var description = String(e.args[2]);
            check(description.indexOf(kReportStart) == 0 &&
                  description.length > kReportStart.length, way + ": the report says " + description);
            reason = description.substring(kReportStart.length);
            if (site == null) continue;
            if (how == "done") {
                check(failure(function () { site.getPropertyValue("Claimed"); }) != "none",
                      way + ": an ended site still reads its object");
            } else {
                // A port that cannot be opened reads as claimed.
                check(site.getPropertyValue("Claimed") == true, way + ": Claimed reads false");
                check(recorder.named("addError").length == before + 1,
                      way + ": reading Claimed reported");
            }
            service.releaseObject(site);
            site = null;
        }
    }
    CollectGarbage();
    return "every refusal heard inside its call: " + reason;
});
