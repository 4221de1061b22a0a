#include "comm/proxy/pac/KVXPacHelpers.h"

namespace kvx {

// Dates and times follow the local zone unless the last argument is "GMT". Ranges whose start
// lies after their end wrap around (weekdayRange("FRI", "MON"), timeRange(22, 6)).
const std::string_view CPacHelpersScript = R"js(
(function (global) {
  var DAYS = ['SUN', 'MON', 'TUE', 'WED', 'THU', 'FRI', 'SAT'];
  var MONTHS = ['JAN', 'FEB', 'MAR', 'APR', 'MAY', 'JUN', 'JUL', 'AUG', 'SEP', 'OCT', 'NOV', 'DEC'];

  function isIp(s) { return /^\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(s); }
  function addr(ip) {
    var parts = String(ip).split('.');
    if (parts.length !== 4) return null;
    var n = 0;
    for (var i = 0; i < 4; i++) {
      if (!/^\d{1,3}$/.test(parts[i]) || Number(parts[i]) > 255) return null;
      n = n * 256 + Number(parts[i]);
    }
    return n;
  }
  function splitGmt(a) {
    var list = Array.prototype.slice.call(a);
    var gmt = list.length > 0 && list[list.length - 1] === 'GMT';
    if (gmt) list.pop();
    return { list: list, gmt: gmt };
  }
  function inRange(v, lo, hi) { return lo <= hi ? (v >= lo && v <= hi) : (v >= lo || v <= hi); }

  global.isPlainHostName = function (host) { return String(host).indexOf('.') < 0; };
  global.dnsDomainIs = function (host, domain) {
    host = String(host); domain = String(domain);
    return host.length >= domain.length && host.substring(host.length - domain.length) === domain;
  };
  global.localHostOrDomainIs = function (host, hostdom) {
    host = String(host); hostdom = String(hostdom);
    return host === hostdom || (host.indexOf('.') < 0 && hostdom.lastIndexOf(host + '.', 0) === 0);
  };
  global.isResolvable = function (host) { return dnsResolve(host) !== null; };
  global.isInNet = function (host, pattern, mask) {
    var ip = isIp(String(host)) ? String(host) : dnsResolve(host);
    var a = addr(ip), p = addr(pattern), m = addr(mask);
    if (a === null || p === null || m === null) return false;
    return ((a & m) >>> 0) === ((p & m) >>> 0);
  };
  global.convert_addr = function (ip) { var n = addr(ip); return n === null ? 0 : n; };
  global.dnsDomainLevels = function (host) { return String(host).split('.').length - 1; };
  global.weekdayRange = function () {
    var a = splitGmt(arguments), now = new Date();
    var day = a.gmt ? now.getUTCDay() : now.getDay();
    var w1 = DAYS.indexOf(String(a.list[0]).toUpperCase());
    var w2 = a.list.length > 1 ? DAYS.indexOf(String(a.list[1]).toUpperCase()) : w1;
    return w1 >= 0 && w2 >= 0 && inRange(day, w1, w2);
  };
  global.dateRange = function () {
    var a = splitGmt(arguments), now = new Date(), list = a.list;
    var cur = { d: a.gmt ? now.getUTCDate() : now.getDate(),
                m: a.gmt ? now.getUTCMonth() : now.getMonth(),
                y: a.gmt ? now.getUTCFullYear() : now.getFullYear() };
    function parse(items) {
      var r = {};
      for (var i = 0; i < items.length; i++) {
        var month = MONTHS.indexOf(String(items[i]).toUpperCase()), n = Number(items[i]);
        if (month >= 0) r.m = month;
        else if (n > 31) r.y = n;
        else if (n >= 1) r.d = n;
        else return null;
      }
      return r;
    }
    function key(fields, t) {
      return (fields.y !== undefined ? t.y : 0) * 10000 + (fields.m !== undefined ? t.m : 0) * 100 +
             (fields.d !== undefined ? t.d : 0);
    }
    if (list.length === 1) {
      var one = parse(list);
      return one !== null && key(one, cur) === key(one, one);
    }
    if (list.length === 0 || list.length > 6 || list.length % 2) return false;
    var lo = parse(list.slice(0, list.length / 2)), hi = parse(list.slice(list.length / 2));
    return lo !== null && hi !== null && inRange(key(lo, cur), key(lo, lo), key(hi, hi));
  };
  global.timeRange = function () {
    var a = splitGmt(arguments), now = new Date(), l = a.list.map(Number);
    var s = (a.gmt ? now.getUTCHours() : now.getHours()) * 3600 +
            (a.gmt ? now.getUTCMinutes() : now.getMinutes()) * 60 +
            (a.gmt ? now.getUTCSeconds() : now.getSeconds());
    var hour = Math.floor(s / 3600);
    if (l.length === 1) return hour === l[0];
    if (l.length === 2) return inRange(hour, l[0], l[1] - 1);
    if (l.length === 4) return inRange(s, l[0] * 3600 + l[1] * 60, l[2] * 3600 + l[3] * 60);
    if (l.length === 6)
      return inRange(s, l[0] * 3600 + l[1] * 60 + l[2], l[3] * 3600 + l[4] * 60 + l[5]);
    return false;
  };
  global.alert = function () {};
})(this);
)js";

}  // namespace kvx
