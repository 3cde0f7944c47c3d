/*
 * Holds the browser side of a session as one script, which talks JSON over a WebSocket. Clicks,
 * typing, scrolling and strokes go out as numbered messages, queued until the socket opens, when
 * the viewport is sent first. Patches come back with HTML for elements found by data-n; scroll
 * positions and the focused field are saved before an element is replaced and restored after it.
 * Lazy lists then report the rows in view, so that the session can send more. A patch's ack is
 * compared with the numbers of the last typing and focus messages, so older patches do not undo
 * newer input.
 */
#include "engine/render_html/html_session.h"

namespace ui::html {

namespace {

// Sends the page's events to its session and applies the patches that come back. No libraries:
// the page must work on any phone browser as soon as it loads.
constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  var body = document.body;
  var path = body.getAttribute('data-ws');
  if (!path || !window.WebSocket) return;
  var url = /^wss?:\/\//.test(path) ? path :
      (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + path;
  var ws = new WebSocket(url);
  var seq = 0, lastInput = 0, lastFocus = 0, open = false, queue = [], pushed = false;

  function send(m) {
    m.q = ++seq;
    var text = JSON.stringify(m);
    if (open) ws.send(text); else queue.push(text);
    return m.q;
  }
  function nodeOf(el) {
    var n = el && el.closest ? el.closest('[data-n]') : null;
    return n ? Number(n.getAttribute('data-n')) : null;
  }
  function codePoints(s) { return Array.from(s).length; }
  function dark() { return !!(window.matchMedia && matchMedia('(prefers-color-scheme: dark)').matches); }
  function viewport() {
    return {t: 'resize', w: innerWidth, h: innerHeight, dark: dark(), dpr: devicePixelRatio || 1};
  }

  ws.onopen = function () {
    open = true;
    ws.send(JSON.stringify(viewport()));
    queue.forEach(function (t) { ws.send(t); });
    queue = [];
    document.querySelectorAll('[data-lazy]').forEach(reportScroll);
  };
  ws.onclose = function () {
    open = false;
    if (document.getElementById('reload')) return;
    var bar = document.createElement('div');
    bar.id = 'reload';
    bar.setAttribute('role', 'alert');
    bar.textContent = 'This page has lost its connection. Reload it to continue. ';
    var a = document.createElement('a');
    a.href = location.href;
    a.textContent = 'Reload';
    a.style.color = 'inherit';
    bar.appendChild(a);
    body.appendChild(bar);
  };
  ws.onmessage = function (ev) {
    var m;
    try { m = JSON.parse(ev.data); } catch (e) { return; }
    if (m.t === 'patch') patch(m);
    else if (m.t === 'open' && /^https?:\/\//i.test(m.u)) location.assign(m.u);
    else if (m.t === 'ask' && m.what === 'position') askPosition(m);
    else if (m.t === 'ask' && m.what === 'file') askFile(m);
  };

  // What the session asks of the browser: its position, a file the person picks.
  function askPosition(m) {
    var done = false;
    function answer(p) {
      if (done) return;
      done = true;
      var a = {t: 'answer', id: m.id};
      if (p && p.coords) { a.lat = p.coords.latitude; a.lng = p.coords.longitude; a.acc = p.coords.accuracy; }
      send(a);
    }
    if (!navigator.geolocation) { answer(null); return; }
    try {
      navigator.geolocation.getCurrentPosition(answer, function () { answer(null); },
          {enableHighAccuracy: true, timeout: Number(m.limit) || 20000, maximumAge: 0});
    } catch (e) { answer(null); }
  }
  // The input opens the browser's chooser at once where the tap that led here still counts;
  // where it does not (some phones), it waits in a bar at the bottom for a tap of its own.
  var picker = null;
  function askFile(m) {
    if (picker) picker.cancel();
    var bar = document.createElement('div');
    bar.setAttribute('role', 'group');
    bar.style.cssText = 'position:fixed;left:0;right:0;bottom:0;z-index:20;padding:12px 16px;' +
        'background:var(--card);color:var(--fg);border-top:1px solid var(--divider)';
    var input = document.createElement('input');
    input.type = 'file';
    if (m.accept) input.accept = m.accept;
    if (m.capture) input.setAttribute('capture', 'environment');
    input.setAttribute('data-ask', m.id);
    bar.appendChild(input);
    body.appendChild(bar);
    var mine = {cancel: function () { finish(); send({t: 'answer', id: m.id}); }};
    picker = mine;
    function finish() {
      bar.remove();
      document.removeEventListener('pointerdown', outside, true);
      if (picker === mine) picker = null;
    }
    function outside(ev) { if (!bar.contains(ev.target)) mine.cancel(); }
    document.addEventListener('pointerdown', outside, true);
    input.addEventListener('cancel', mine.cancel);
    input.addEventListener('change', function () {
      var f = input.files && input.files[0];
      finish();
      if (!f) { send({t: 'answer', id: m.id}); return; }
      // The name stays here: only the size and the browser's idea of the type go along.
      send({t: 'file', id: m.id, size: f.size, type: f.type || ''});
      if (f.size > Number(m.max)) return;
      sendBytes(m.id, f, 0);
    });
    try { input.click(); } catch (e) {}
  }
  // 36 KiB of the file at a time, 48 KiB as Base64.
  function sendBytes(id, f, at) {
    if (at >= f.size || !open) return;
    var r = new FileReader();
    r.onload = function () {
      var s = String(r.result);
      send({t: 'chunk', id: id, at: at, d: s.slice(s.indexOf(',') + 1)});
      sendBytes(id, f, at + 36864);
    };
    r.onerror = function () { send({t: 'answer', id: id}); };
    r.readAsDataURL(f.slice(at, at + 36864));
  }

  // Lazy lists: which rows are in view, so the session builds those and a margin.
  // Along a list's own axis: where a row starts and how long it is, where the view is.
  function axis(list) {
    var x = list.hasAttribute('data-sx');
    return {
      start: function (el) { return x ? el.offsetLeft - list.offsetLeft : el.offsetTop - list.offsetTop; },
      length: function (el) { return x ? el.offsetWidth : el.offsetHeight; },
      at: function () { return x ? list.scrollLeft : list.scrollTop; },
      view: function () { return x ? list.clientWidth : list.clientHeight; },
      set: function (v) { if (x) list.scrollLeft = v; else list.scrollTop = v; }
    };
  }
  function rowsInView(list) {
    var ax = axis(list);
    var top = ax.at(), bottom = top + ax.view(), a = null, b = null;
    var rows = list.querySelectorAll(':scope > [data-i]');
    var ext = Number(list.getAttribute('data-x')) || 56;
    for (var i = 0; i < rows.length; i++) {
      var r = rows[i], y = ax.start(r), h = ax.length(r);
      if (y + h > top && y < bottom) {
        var idx = Number(r.getAttribute('data-i'));
        if (a === null) a = idx;
        b = idx + 1;
      }
    }
    if (a === null) {
      // Scrolled into a gap the rows are not built for: estimate from the row height.
      a = Math.floor(top / ext);
      b = a + Math.ceil(ax.view() / ext) + 1;
      return [a, b];
    }
    // Rows shorter than the estimate leave part of a gap in view: ask for enough rows to fill it.
    var gaps = list.querySelectorAll(':scope > .gap');
    for (var g = 0; g < gaps.length; g++) {
      var gy = ax.start(gaps[g]), gh = ax.length(gaps[g]);
      if (gy + gh <= top || gy >= bottom) continue;
      var shown = Math.min(bottom, gy + gh) - Math.max(top, gy);
      if (gy >= ax.start(rows[rows.length - 1])) b += Math.ceil(shown / ext) + 1;
      else a = Math.max(0, a - Math.ceil(shown / ext) - 1);
    }
    return [a, b];
  }
  function reportScroll(el) {
    var across = el.hasAttribute('data-sx');
    var m = {t: 'scroll', n: Number(el.getAttribute('data-n')),
             y: across ? el.scrollLeft : el.scrollTop,
             h: across ? el.clientWidth : el.clientHeight,
             m: across ? el.scrollWidth - el.clientWidth : el.scrollHeight - el.clientHeight};
    if (el.hasAttribute('data-lazy')) {
      var r = rowsInView(el);
      m.a = r[0]; m.b = r[1];
      asked[m.n] = r[0] + ',' + r[1];
    }
    send(m);
  }
  // A list that came in a patch (a sheet opening) or whose rows changed says which rows it
  // shows, once the browser has laid it out; one that shows what it last asked for says nothing.
  var asked = {};
  function reportNewRows(root) {
    var lists = Array.prototype.slice.call(root.querySelectorAll('[data-lazy]'));
    if (root.matches('[data-lazy]')) lists.push(root);
    lists.forEach(function (el) {
      if (!el.isConnected) return;
      var r = rowsInView(el);
      if (asked[el.getAttribute('data-n')] !== r[0] + ',' + r[1]) reportScroll(el);
    });
  }
  var scrolled = new Set(), scrollPosted = false;
  document.addEventListener('scroll', function (ev) {
    var el = ev.target;
    if (!el.hasAttribute || !(el.hasAttribute('data-sy') || el.hasAttribute('data-sx'))) return;
    scrolled.add(el);
    if (scrollPosted) return;
    scrollPosted = true;
    requestAnimationFrame(function () {
      scrollPosted = false;
      scrolled.forEach(function (s) { if (s.isConnected) reportScroll(s); });
      scrolled.clear();
    });
  }, true);

  document.addEventListener('click', function (ev) {
    var span = ev.target.closest('a[data-s]');
    if (span) {
      ev.preventDefault();
      send({t: 'click', n: nodeOf(span), s: Number(span.getAttribute('data-s'))});
      return;
    }
    var el = ev.target.closest('[data-t]');
    if (!el || el.disabled) return;
    // The session decides what a toggle shows: its patch sets the box.
    if (el.tagName === 'INPUT') ev.preventDefault();
    send({t: 'click', n: Number(el.getAttribute('data-n'))});
  });
  document.addEventListener('input', function (ev) {
    var el = ev.target;
    var kind = el.getAttribute && el.getAttribute('data-c');
    if (kind !== 'text') return;
    var v = el.value;
    lastInput = send({t: 'input', n: nodeOf(el), v: v,
                      s: codePoints(v.slice(0, el.selectionStart || 0)),
                      e: codePoints(v.slice(0, el.selectionEnd || 0))});
  });
  document.addEventListener('change', function (ev) {
    var el = ev.target;
    var kind = el.getAttribute && el.getAttribute('data-c');
    if (kind === 'select' || kind === 'range') send({t: 'change', n: nodeOf(el), v: el.value});
  });
  document.addEventListener('focusin', function (ev) {
    if (ev.target.getAttribute && ev.target.getAttribute('data-c') === 'text')
      lastFocus = send({t: 'focus', n: nodeOf(ev.target)});
  });
  document.addEventListener('focusout', function (ev) {
    if (ev.target.getAttribute && ev.target.getAttribute('data-c') === 'text' && !patching)
      lastFocus = send({t: 'blur', n: nodeOf(ev.target)});
  });
  document.addEventListener('keydown', function (ev) {
    var el = ev.target;
    if (ev.key === 'Escape') {
      ev.preventDefault();
      send({t: 'key', k: 'Escape', n: nodeOf(el)});
    } else if (ev.key === 'Enter' && el.tagName === 'INPUT' && el.getAttribute('data-c') === 'text') {
      ev.preventDefault();
      send({t: 'key', k: 'Enter', n: nodeOf(el)});
    }
  });
  var resizeTimer = 0;
  function resized() {
    clearTimeout(resizeTimer);
    resizeTimer = setTimeout(function () { send(viewport()); }, 150);
  }
  window.addEventListener('resize', resized);
  if (window.matchMedia) {
    var mq = matchMedia('(prefers-color-scheme: dark)');
    if (mq.addEventListener) mq.addEventListener('change', resized);
  }
  window.addEventListener('popstate', function () {
    if (!pushed) return;
    pushed = false;
    send({t: 'back'});
  });

  // Strokes drawn on a surface that takes them (a signature), sent when the pointer lifts; a
  // preview shows the line meanwhile.
  var stroke = null;
  document.addEventListener('pointerdown', function (ev) {
    var el = ev.target.closest('[data-p]');
    if (!el || ev.button !== 0) return;
    ev.preventDefault();
    var box = el.getBoundingClientRect();
    var canvas = document.createElement('canvas');
    canvas.width = box.width; canvas.height = box.height;
    canvas.style.cssText = 'position:absolute;left:0;top:0;pointer-events:none;z-index:1';
    el.appendChild(canvas);
    var g = canvas.getContext('2d');
    g.lineWidth = 2.5; g.lineCap = 'round'; g.strokeStyle = '#111';
    stroke = {el: el, box: box, points: [], canvas: canvas, g: g};
    try { el.setPointerCapture(ev.pointerId); } catch (e) {}
    addPoint(ev);
  });
  function addPoint(ev) {
    var x = ev.clientX - stroke.box.left, y = ev.clientY - stroke.box.top;
    var p = stroke.points, g = stroke.g;
    if (p.length) { g.beginPath(); g.moveTo(p[p.length - 2], p[p.length - 1]); g.lineTo(x, y); g.stroke(); }
    p.push(Math.round(x * 10) / 10, Math.round(y * 10) / 10);
  }
  document.addEventListener('pointermove', function (ev) { if (stroke) addPoint(ev); });
  function endStroke() {
    if (!stroke) return;
    var s = stroke;
    stroke = null;
    send({t: 'strokes', n: Number(s.el.getAttribute('data-n')), strokes: [s.points]});
    setTimeout(function () { s.canvas.remove(); }, 1500);
  }
  document.addEventListener('pointerup', endStroke);
  document.addEventListener('pointercancel', endStroke);

  var patching = false;
  function keepState(old) {
    var state = {scroll: [], focus: null};
    old.querySelectorAll('[data-sy],[data-sx]').forEach(function (el) { state.scroll.push(scrollOf(el)); });
    if (old.matches('[data-sy],[data-sx]')) state.scroll.push(scrollOf(old));
    var a = document.activeElement;
    if (a && a !== body && old.contains(a) && a.getAttribute('data-c') === 'text') {
      state.focus = {n: nodeOf(a), value: a.value, s: a.selectionStart, e: a.selectionEnd};
    }
    return state;
  }
  function scrollOf(el) {
    var s = {n: el.getAttribute('data-n'), top: el.scrollTop, left: el.scrollLeft, row: null};
    if (el.hasAttribute('data-lazy')) {
      var ax = axis(el), rows = el.querySelectorAll(':scope > [data-i]');
      for (var i = 0; i < rows.length; i++) {
        var y = ax.start(rows[i]);
        if (y + ax.length(rows[i]) > ax.at()) {
          s.row = {i: rows[i].getAttribute('data-i'), dy: y - ax.at()};
          break;
        }
      }
    }
    return s;
  }
  function restoreState(state, ack) {
    state.scroll.forEach(function (s) {
      var el = document.querySelector('[data-n="' + s.n + '"]');
      if (!el) return;
      el.scrollLeft = s.left;
      el.scrollTop = s.top;
      // A lazy list keeps the row that was first in view where it was.
      var row = s.row && el.querySelector(':scope > [data-i="' + s.row.i + '"]');
      if (row) { var ax = axis(el); ax.set(ax.start(row) - s.row.dy); }
    });
    var f = state.focus;
    if (!f) return;
    var host = document.querySelector('[data-n="' + f.n + '"]');
    var input = host && host.querySelector('[data-c=text]');
    if (!input || input.disabled) return;
    var stale = ack < lastInput;
    // Typed since this patch was made: the page's text is newer than the session's.
    if (stale) input.value = f.value;
    input.focus({preventScroll: true});
    if (input.value === f.value) {
      try { input.setSelectionRange(f.s, f.e); } catch (e) {}
    }
  }
  // Typing: the new markup differs from the page only by the text the person typed. The field
  // is left as it is, so a phone's keyboard and the word it is composing stay; a text the
  // session changed (a filter, a mask) is put in with the caret kept where it can be.
  function writtenText(el) {
    return el.tagName === 'TEXTAREA' ? el.textContent : (el.getAttribute('value') || '');
  }
  function keepsFocusedField(old, update, state, ack) {
    var f = state.focus;
    if (!f) return false;
    var live = document.activeElement;
    var next = update.cloneNode(true);
    var host = next.matches('[data-n="' + f.n + '"]') ? next : next.querySelector('[data-n="' + f.n + '"]');
    var fresh = host && host.querySelector('[data-c=text]');
    if (!fresh || fresh.tagName !== live.tagName) return false;
    var sessionText = writtenText(fresh);
    if (fresh.tagName === 'TEXTAREA') fresh.textContent = live.textContent;
    else fresh.setAttribute('value', live.getAttribute('value') || '');
    var focused = host.hasAttribute('data-focused');
    var oldHost = old.matches('[data-n="' + f.n + '"]') ? old : old.querySelector('[data-n="' + f.n + '"]');
    if (oldHost && focused !== oldHost.hasAttribute('data-focused')) {
      if (focused) oldHost.setAttribute('data-focused', ''); else oldHost.removeAttribute('data-focused');
    }
    if (next.outerHTML !== old.outerHTML) return false;
    if (ack >= lastInput && sessionText !== live.value) {
      var at = Math.min(live.selectionStart || 0, sessionText.length);
      live.value = sessionText;
      try { live.setSelectionRange(at, at); } catch (e) {}
    }
    return true;
  }
  function patch(m) {
    patching = true;
    var replaced = [];
    try {
      (m.nodes || []).forEach(function (p) {
        var old = document.querySelector('[data-n="' + p.n + '"]');
        if (!old) return;
        var state = keepState(old);
        var t = document.createElement('template');
        t.innerHTML = p.h;
        var next = t.content.firstElementChild;
        if (!next) return;
        if (keepsFocusedField(old, next, state, m.ack || 0)) return;
        old.replaceWith(next);
        next.querySelectorAll('[data-mixed]').forEach(function (c) { c.indeterminate = true; });
        restoreState(state, m.ack || 0);
        replaced.push(next);
      });
    } finally {
      patching = false;
    }
    (m.s || []).forEach(function (s) {
      var el = document.querySelector('[data-n="' + s.n + '"]');
      if (!el) return;
      if (el.hasAttribute('data-sx')) el.scrollLeft = s.y; else el.scrollTop = s.y;
    });
    if (typeof m.v === 'string') { var app = document.getElementById('app'); if (app) app.setAttribute('style', m.v); }
    if (m.d > 1 && !pushed) { history.pushState({baltrune: 1}, ''); pushed = true; }
    // A field the tree focused (autofocus, the next field after Enter) takes the caret, once the
    // session has seen where the person last put it.
    var want = document.querySelector('label[data-focused] [data-c=text]');
    var now = document.activeElement;
    if (want && want !== now && (m.ack || 0) >= lastFocus) want.focus();
    if (open) replaced.forEach(reportNewRows);
  }
  document.querySelectorAll('[data-mixed]').forEach(function (c) { c.indeterminate = true; });
})();
)JS";

}  // namespace

// The view points at a constant in the program, so it stays valid for the whole run and nothing is
// copied. The script reads the body's data-ws attribute as soon as it runs, so it has to be placed
// where the body already exists; without that attribute it does nothing. As for the ack: if typing
// went out as message 7, a patch with ack 6 keeps the text in the field, while one with ack 7 may
// replace it with the session's text. The text must not contain the raw string's closing sequence.
std::string_view clientScript() {
  return kScript;
}

}  // namespace ui::html
