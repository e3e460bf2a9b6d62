// Photo-selection page for customers' tablets and phones.
// Served at /o/<token>/; every url here is relative to that folder so the token never has to be known.
(function () {
  'use strict';

  var DEFAULT_STOPPED = '平板选片已结束，请到柜台继续选片。';
  var base = location.pathname.replace(/\/?$/, '/');

  var state = null;          // the last api/state, patched by pushes and POST answers
  var byId = new Map();      // String(photo id) -> photo; ids are kept as strings so number or text ids both work
  var tiles = new Map();     // String(photo id) -> tile element, kept across reloads so images are not refetched
  var catNames = new Map();  // category id -> name
  var filter = 'all';        // 'all' | 'picked' | 'unpicked' | 'cat:<id>'
  var stopped = false;
  var socket = null;
  var socketFailed = false;
  var reconnectTimer = 0;
  var loadingState = false;
  var loadAgain = false;     // a reload was asked for while one was on its way
  var failedTries = 0;
  var seq = 0;               // counts package pushes, to tell a stale state answer from a fresh one
  var packageSeq = 0;

  var hook = { state: function () { return state; }, ready: false };
  window.tabletPage = hook;

  function $(id) { return document.getElementById(id); }
  // Pictures change address only when the photo's files were renamed: picks and filing keep the cache.
  function pictureOf(p) { return p.picture === undefined ? p.version : p.picture; }
  var grid = $('grid');
  var gridWrap = $('gridWrap');
  var filtersEl = $('filters');

  // ---------- state ----------

  function loadState() {
    if (stopped) return;
    if (loadingState) { loadAgain = true; return; }
    loadingState = true;
    loadAgain = false;
    var asked = seq;
    // The first answer was asked for by the page's head, while this script was still loading.
    var early = window.tabletStateRequest;
    window.tabletStateRequest = null;
    (early || fetch('api/state', { cache: 'no-store', credentials: 'same-origin' })).then(function (r) {
      if (r.status === 403) { showStopped(''); return null; }
      if (!r.ok) throw new Error('HTTP ' + r.status);
      return r.json();
    }).then(function (s) {
      loadingState = false;
      if (!s || stopped) return;
      applyState(s, asked);
      if (loadAgain) loadState();
    }).catch(function () {
      loadingState = false;
      if (stopped) return;
      setBanner(true);
      setTimeout(loadState, 2000);
    });
  }

  // A state answer can be older than a push or POST answer that overtook it: keep whichever is newer.
  function applyState(s, asked) {
    s.photos = (s.photos || []).map(function (p) {
      var mine = byId.get(String(p.id));
      return mine && mine.version > p.version ? mine : p;
    });
    s.categories = s.categories || [];
    if (state && packageSeq > asked) s.package = state.package;
    state = s;
    byId = new Map();
    state.photos.forEach(function (p) { byId.set(String(p.id), p); });
    catNames = new Map();
    state.categories.forEach(function (c) { catNames.set(String(c.id), c.name); });
    if (filter.indexOf('cat:') === 0 && !catNames.has(filter.slice(4))) filter = 'all';

    var o = s.order || {};
    $('customer').textContent = o.customer || '';
    $('orderNumber').textContent = o.number ? '订单 ' + o.number : '';
    document.title = (o.customer ? o.customer + ' · ' : '') + '选片';
    setPackage(s.package);
    setCountdown(s.countdown);

    buildGrid();
    buildViewerCats();
    if (viewer.open) {
      viewer.list = viewer.list.filter(function (id) { return byId.has(id); });
      if (!byId.has(viewer.id)) closeViewer(); else showViewer();
    }
    $('loading').hidden = true;
    if (!hook.ready) {
      hook.ready = true;
      openFromHash();
    }
  }

  // ---------- header ----------

  function setPackage(text) {
    var el = $('packageLine');
    el.textContent = text || '';
    el.hidden = !text;
  }

  // The server pushes the countdown once a second; between pushes (or if one is lost) it ticks here.
  var countdownEnd = 0;
  var countdownTimer = 0;
  function setCountdown(c) {
    var el = $('countdown');
    clearInterval(countdownTimer);
    countdownTimer = 0;
    if (!c || !c.running) { el.hidden = true; return; }
    var secs = Math.max(0, (c.minutes | 0) * 60 + (c.seconds | 0));
    countdownEnd = Date.now() + secs * 1000;
    drawCountdown();
    el.hidden = false;
    countdownTimer = setInterval(drawCountdown, 1000);
  }
  function drawCountdown() {
    var left = Math.max(0, Math.round((countdownEnd - Date.now()) / 1000));
    var el = $('countdown');
    el.textContent = '剩余 ' + Math.floor(left / 60) + ' 分 ' + (left % 60) + ' 秒';
    el.classList.toggle('low', left < 300);
    if (left === 0) { clearInterval(countdownTimer); countdownTimer = 0; }
  }

  // ---------- grid ----------

  function makeTile(p) {
    var t = document.createElement('div');
    t.className = 'tile';
    t.setAttribute('role', 'button');
    t.tabIndex = 0;
    t.dataset.id = String(p.id);
    var thumb = document.createElement('div');
    thumb.className = 'thumb';
    var img = document.createElement('img');
    img.loading = 'lazy';
    img.decoding = 'async';
    img.alt = '';
    thumb.appendChild(img);
    var mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = '未选';
    thumb.appendChild(mark);
    var tick = document.createElement('span');
    tick.className = 'tick';
    tick.textContent = '✓';
    thumb.appendChild(tick);
    var badges = document.createElement('div');
    badges.className = 'badges';
    thumb.appendChild(badges);
    t.appendChild(thumb);
    var cap = document.createElement('div');
    cap.className = 'caption';
    t.appendChild(cap);
    return t;
  }

  function fillTile(t, p) {
    var img = t.firstChild.firstChild;
    var src = 'small/' + p.id + '?v=' + pictureOf(p);
    if (img.getAttribute('src') !== src) img.setAttribute('src', src);
    t.title = p.name || '';
    t.classList.toggle('unpicked', !p.picked);
    t.lastChild.textContent = p.caption || p.name || '';
    var badges = t.firstChild.lastChild;
    var cats = p.categories || [];
    var key = cats.join(',');
    if (badges.dataset.key !== key) {
      badges.dataset.key = key;
      badges.textContent = '';
      cats.forEach(function (cid) {
        var name = catNames.get(String(cid));
        if (!name) return;
        var b = document.createElement('span');
        b.className = 'badge';
        b.textContent = name;
        badges.appendChild(b);
      });
    }
  }

  // One pass over the state; the only per-photo requests are the images themselves.
  var appendLater = 0; // the timer adding the rest of a first grid

  function buildGrid() {
    var keep = new Map();
    var ordered = [];
    // About as many tiles as the first screen holds (a little more): shown and loaded first, the rest
    // added right after, so a slow tablet paints the first screen without laying out the whole order.
    var firstScreen = Math.ceil(window.innerWidth / 140) * Math.ceil(window.innerHeight / 180);
    state.photos.forEach(function (p, i) {
      var t = tiles.get(String(p.id));
      if (!t) {
        t = makeTile(p);
        if (i < firstScreen) {
          t.firstChild.firstChild.loading = 'eager';
          t.firstChild.firstChild.fetchPriority = 'high';
        }
      }
      fillTile(t, p);
      keep.set(String(p.id), t);
      ordered.push(t);
    });
    tiles.forEach(function (t, id) { if (!keep.has(id)) t.remove(); });
    tiles = keep;
    var first = grid.childElementCount === 0 && !appendLater ? firstScreen : ordered.length;
    if (appendLater) { clearTimeout(appendLater); appendLater = 0; }
    appendTiles(ordered, 0, Math.min(first, ordered.length));
    if (first < ordered.length) {
      var from = first;
      var step = function () {
        var to = Math.min(ordered.length, from + 60);
        appendTiles(ordered, from, to);
        from = to;
        appendLater = from < ordered.length ? setTimeout(step, 0) : 0;
      };
      appendLater = setTimeout(step, 0);
    }
    applyFilter();
  }

  // Appends (or moves into order) ordered[from..to).
  function appendTiles(ordered, from, to) {
    var frag = document.createDocumentFragment();
    for (var i = from; i < to; i++) frag.appendChild(ordered[i]);
    grid.appendChild(frag);
  }

  function matches(p, f) {
    if (f === 'all') return true;
    if (f === 'picked') return !!p.picked;
    if (f === 'unpicked') return !p.picked;
    return (p.categories || []).map(String).indexOf(f.slice(4)) >= 0;
  }

  function applyFilter() {
    var shown = 0;
    state.photos.forEach(function (p) {
      var on = matches(p, filter);
      var t = tiles.get(String(p.id));
      if (t.hidden === on) t.hidden = !on;
      if (on) shown++;
    });
    $('empty').hidden = shown > 0;
    drawChips();
  }

  function visibleIds() {
    return state.photos.filter(function (p) { return matches(p, filter); }).map(function (p) { return String(p.id); });
  }

  function drawChips() {
    var list = [['all', '全部'], ['picked', '已选'], ['unpicked', '未选']];
    state.categories.forEach(function (c) { list.push(['cat:' + c.id, c.name]); });
    var counts = {};
    list.forEach(function (x) { counts[x[0]] = 0; });
    state.photos.forEach(function (p) {
      counts.all++;
      if (p.picked) counts.picked++; else counts.unpicked++;
      (p.categories || []).forEach(function (cid) {
        if (counts['cat:' + cid] !== undefined) counts['cat:' + cid]++;
      });
    });
    // Rebuild only when the set of chips changed; otherwise just relabel, so focus and taps are not lost.
    var key = list.map(function (x) { return x[0]; }).join('|');
    if (filtersEl.dataset.key !== key) {
      filtersEl.dataset.key = key;
      filtersEl.textContent = '';
      list.forEach(function (x) {
        var b = document.createElement('button');
        b.type = 'button';
        b.className = 'chip';
        b.dataset.filter = x[0];
        filtersEl.appendChild(b);
      });
    }
    Array.prototype.forEach.call(filtersEl.children, function (b, i) {
      var x = list[i];
      b.textContent = x[1] + ' (' + counts[x[0]] + ')';
      b.classList.toggle('on', x[0] === filter);
    });
  }

  filtersEl.addEventListener('click', function (e) {
    var b = e.target.closest('.chip');
    if (!b || !state) return;
    filter = b.dataset.filter;
    applyFilter();
    gridWrap.scrollTop = 0;
  });

  grid.addEventListener('click', function (e) {
    var t = e.target.closest('.tile');
    if (t) openViewer(t.dataset.id);
  });
  grid.addEventListener('keydown', function (e) {
    if (e.key !== 'Enter' && e.key !== ' ') return;
    var t = e.target.closest('.tile');
    if (t) { e.preventDefault(); openViewer(t.dataset.id); }
  });

  // ---------- one photo changed ----------

  function applyPhoto(p) {
    if (!p || !state) return;
    var old = byId.get(String(p.id));
    if (!old) { loadState(); return; }   // a photo we have never seen: the list changed under us
    if (old.version > p.version) return; // an older answer arriving after a newer push
    var i = state.photos.indexOf(old);
    state.photos[i] = p;
    byId.set(String(p.id), p);
    var t = tiles.get(String(p.id));
    if (t) fillTile(t, p);
    applyFilter();
    if (viewer.open && viewer.id === String(p.id)) showViewer();
  }

  // ---------- viewer ----------

  var viewer = { open: false, id: '', list: [], pushed: false, busy: false };
  var viewerEl = $('viewer');
  var viewerImg = $('viewerImg');
  var displayLoader = null;

  function openViewer(id, fromHash) {
    id = String(id);
    if (!byId.has(id)) return;
    viewer.list = visibleIds();
    if (viewer.list.indexOf(id) < 0) viewer.list = state.photos.map(function (p) { return String(p.id); });
    viewer.id = id;
    if (!viewer.open) {
      viewer.open = true;
      viewerEl.hidden = false;
      // Lets the phone's back button close the viewer instead of leaving the page.
      if (!fromHash && !backPending) pushViewerEntry();
      else viewer.pushed = false;
    }
    showViewer();
  }

  function closeViewer() {
    if (!viewer.open) return;
    viewer.open = false;
    viewerEl.hidden = true;
    viewerImg.removeAttribute('src');
    viewerImg.dataset.id = '';
    viewerImg.dataset.display = '';
    displayLoader = null;
    var t = tiles.get(viewer.id);
    if (t && !t.hidden) scrollIntoViewIfHidden(t);
    if (viewer.pushed) { viewer.pushed = false; backPending++; history.back(); }
    else if (location.hash) { try { history.replaceState(null, '', location.pathname + location.search); } catch (e) { /* fine */ } }
  }

  // The grid keeps its own scroll; only nudge it when the last photo seen is out of sight.
  function scrollIntoViewIfHidden(t) {
    var r = t.getBoundingClientRect();
    var w = gridWrap.getBoundingClientRect();
    if (r.bottom > w.bottom || r.top < w.top) t.scrollIntoView({ block: 'center' });
  }

  // Our own history.back() also ends here; a photo opened before it arrived gets its entry now.
  var backPending = 0;
  function pushViewerEntry() {
    try { history.pushState({ viewer: true }, '', '#view=' + viewer.id); viewer.pushed = true; } catch (e) { viewer.pushed = false; }
  }
  window.addEventListener('popstate', function () {
    if (backPending > 0) {
      backPending--;
      if (!backPending && viewer.open && !viewer.pushed) pushViewerEntry();
      return;
    }
    if (viewer.open && viewer.pushed) { viewer.pushed = false; closeViewer(); }
  });

  function showViewer() {
    var p = byId.get(viewer.id);
    if (!p) return;
    var idx = viewer.list.indexOf(String(p.id));
    $('viewerPos').textContent = (idx + 1) + ' / ' + viewer.list.length;
    $('viewerName').textContent = p.name || '';
    $('prev').disabled = idx <= 0;
    $('next').disabled = idx < 0 || idx >= viewer.list.length - 1;

    // The small copy is usually cached already: show it scaled up at once, swap in the display copy when it is here.
    var display = 'display/' + p.id + '?v=' + pictureOf(p);
    if (viewerImg.dataset.display !== display) {
      // Dropped first: a slow small copy must not leave the previous photo above this one's buttons.
      if (viewerImg.dataset.id !== String(p.id)) viewerImg.removeAttribute('src');
      viewerImg.dataset.id = String(p.id);
      viewerImg.dataset.display = display;
      viewerImg.setAttribute('src', 'small/' + p.id + '?v=' + pictureOf(p));
      var loader = new Image();
      displayLoader = loader;
      loader.onload = function () {
        if (displayLoader === loader && viewerImg.dataset.display === display) viewerImg.setAttribute('src', display);
      };
      loader.src = display;
      preload(viewer.list[idx + 1]);
      preload(viewer.list[idx - 1]);
    }
    viewerImg.classList.toggle('unpicked', !p.picked);
    $('viewerMark').hidden = !!p.picked;

    var pick = $('pickButton');
    pick.textContent = p.picked ? '不要这张' : '选这张';
    pick.classList.toggle('picked', !!p.picked);
    pick.disabled = viewer.busy;
    var cats = (p.categories || []).map(String);
    Array.prototype.forEach.call($('catButtons').children, function (b) {
      b.classList.toggle('on', cats.indexOf(b.dataset.cat) >= 0);
      b.disabled = viewer.busy;
    });
  }

  var preloaded = new Map();
  function preload(id) {
    var p = byId.get(id);
    if (!p) return;
    var url = 'display/' + p.id + '?v=' + pictureOf(p);
    if (preloaded.get(id) === url) return;
    preloaded.set(id, url);
    var i = new Image();
    i.src = url;
  }

  function buildViewerCats() {
    var box = $('catButtons');
    box.textContent = '';
    state.categories.forEach(function (c) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'catButton';
      b.dataset.cat = String(c.id);
      b.textContent = c.name;
      box.appendChild(b);
    });
  }

  function step(d) {
    if (!viewer.open) return;
    var idx = viewer.list.indexOf(viewer.id);
    var n = idx + d;
    if (idx < 0 || n < 0 || n >= viewer.list.length) return;
    viewer.id = viewer.list[n];
    if (viewer.pushed) { try { history.replaceState({ viewer: true }, '', '#view=' + viewer.id); } catch (e) { /* fine */ } }
    showViewer();
  }

  $('prev').addEventListener('click', function () { step(-1); });
  $('next').addEventListener('click', function () { step(1); });
  $('closeViewer').addEventListener('click', closeViewer);

  document.addEventListener('keydown', function (e) {
    if (!viewer.open) return;
    if (e.key === 'ArrowLeft') { e.preventDefault(); step(-1); }
    else if (e.key === 'ArrowRight') { e.preventDefault(); step(1); }
    else if (e.key === 'Escape') { e.preventDefault(); closeViewer(); }
  });

  // Horizontal swipe on the photo; vertical moves and pinches are left alone.
  var touch = null;
  var stage = $('stage');
  stage.addEventListener('touchstart', function (e) {
    // Zoomed in with two fingers, a sideways drag is looking around the photo, not asking for the next one.
    var zoomed = window.visualViewport && window.visualViewport.scale > 1.05;
    touch = e.touches.length === 1 && !zoomed ? { x: e.touches[0].clientX, y: e.touches[0].clientY, t: Date.now() } : null;
  }, { passive: true });
  stage.addEventListener('touchmove', function (e) {
    if (e.touches.length > 1) touch = null;
  }, { passive: true });
  stage.addEventListener('touchend', function (e) {
    if (!touch || !e.changedTouches.length) return;
    var dx = e.changedTouches[0].clientX - touch.x;
    var dy = e.changedTouches[0].clientY - touch.y;
    var quick = Date.now() - touch.t < 800;
    touch = null;
    if (Math.abs(dx) > 50 && Math.abs(dx) > Math.abs(dy) * 1.5 && (quick || Math.abs(dx) > 120)) step(dx < 0 ? 1 : -1);
  }, { passive: true });

  $('pickButton').addEventListener('click', function () {
    var p = byId.get(viewer.id);
    if (!p || viewer.busy) return;
    if (p.picked) {
      var names = (p.categories || []).map(function (c) { return catNames.get(String(c)); }).filter(Boolean);
      if (names.length && !window.confirm('这张照片已放入「' + names.join('」「') + '」，不要这张会一并移出，确定吗？')) return;
      post('api/unpick/' + p.id);
    } else {
      post('api/pick/' + p.id);
    }
  });

  $('catButtons').addEventListener('click', function (e) {
    var b = e.target.closest('.catButton');
    var p = byId.get(viewer.id);
    if (!b || !p || viewer.busy) return;
    var on = (p.categories || []).map(String).indexOf(b.dataset.cat) >= 0;
    post('api/' + (on ? 'unfile/' : 'file/') + p.id + '/' + encodeURIComponent(b.dataset.cat));
  });

  // ---------- requests ----------

  function post(path) {
    viewer.busy = true;
    showViewer();
    fetch(path, { method: 'POST', cache: 'no-store', credentials: 'same-origin' }).then(function (r) {
      if (r.status === 403) { showStopped(''); return null; }
      return r.json().catch(function () { return { ok: false, error: '' }; });
    }).then(function (a) {
      if (!a) return;
      if (a.ok) applyPhoto(a.photo);
      else toast(a.error || '没有成功，请再试一次');
    }).catch(function () {
      toast('网络不通，没有成功，请再试一次');
    }).then(function () {
      viewer.busy = false;
      if (viewer.open) showViewer();
    });
  }

  var toastTimer = 0;
  function toast(text) {
    var el = $('toast');
    el.textContent = text;
    el.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(function () { el.hidden = true; }, 3500);
  }

  // ---------- push ----------

  function setBanner(on) {
    $('banner').hidden = !on || stopped;
  }

  function connect() {
    if (stopped) return;
    reconnectTimer = 0;
    var url = (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + base + 'push';
    var ws;
    try { ws = new WebSocket(url); } catch (e) { scheduleReconnect(); return; }
    socket = ws;
    ws.onopen = function () {
      failedTries = 0;
      setBanner(false);
      // A state fetched before the socket was up may have missed changes; so may one from before a drop.
      if (socketFailed || state || loadingState) { socketFailed = false; loadState(); }
    };
    ws.onmessage = function (e) {
      var m;
      try { m = JSON.parse(e.data); } catch (err) { return; }
      if (!m || stopped) return;
      if (m.type === 'photo') applyPhoto(m.photo);
      else if (m.type === 'package') {
        packageSeq = ++seq;
        if (state) state.package = m.text || '';
        setPackage(m.text);
      }
      else if (m.type === 'countdown') {
        var c = { running: !!m.running, minutes: m.minutes, seconds: m.seconds };
        if (state) state.countdown = c;
        setCountdown(c);
      }
      else if (m.type === 'reload') loadState();
      else if (m.type === 'stopped') showStopped(m.text);
    };
    ws.onclose = function (e) {
      if (socket !== ws) return;
      socket = null;
      if (stopped) return;
      socketFailed = true;
      setBanner(true);
      failedTries++;
      // 1008 is a dead token; otherwise ask now and then in case the socket alone cannot get through.
      if (state && (e.code === 1008 || failedTries % 5 === 0)) checkAlive();
      scheduleReconnect();
    };
  }

  function scheduleReconnect() {
    if (stopped || reconnectTimer) return;
    reconnectTimer = setTimeout(connect, 2000);
  }

  // A dead token also closes the socket: asking for the state tells which it is (403 ends the page).
  function checkAlive() {
    fetch('api/state', { cache: 'no-store', credentials: 'same-origin' }).then(function (r) {
      if (r.status === 403) showStopped('');
    }).catch(function () { /* still offline */ });
  }

  window.addEventListener('offline', function () { setBanner(true); });
  window.addEventListener('online', function () { if (!socket) connect(); });

  function showStopped(text) {
    stopped = true;
    $('stoppedText').textContent = text || DEFAULT_STOPPED;
    $('stopped').hidden = false;
    $('loading').hidden = true;
    $('banner').hidden = true;
    clearTimeout(reconnectTimer);
    clearInterval(countdownTimer);
    if (viewer.open) { viewer.pushed = false; closeViewer(); }
    if (socket) { var s = socket; socket = null; try { s.close(); } catch (e) { /* fine */ } }
  }

  // ---------- start ----------

  // #view=<id> opens that photo once the grid is drawn (also how a page reload keeps the open photo).
  function openFromHash() {
    var m = /^#view=([\w-]+)$/.exec(location.hash);
    if (m && byId.has(m[1])) openViewer(m[1], true);
  }

  loadState();
  connect();
})();
