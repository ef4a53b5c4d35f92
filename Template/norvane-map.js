// The main map page: the functions the desktop program calls by name.
//
// Every argument arrives as a text. Texts that come from trackers or the
// operator (names, information texts) are put into the page as text nodes,
// never as HTML; only the information HTML of QueryPanTo, which the program
// builds from its own GRPSInfo.htm template with escaped values, is HTML.
(function () {
  'use strict';

  var kDotSizePx = 12;
  var kIconSizePx = 32;

  // Canvas drawing: a hundred trackers keep up to 101 dots each, far too many for DOM markers.
  // maxZoom: the tile servers' deepest level; the marker clusters need it before any tile layer exists.
  var base = NorvaneBase.createMap({ worldCopyJump: true, zoomAnimation: true, preferCanvas: true, maxZoom: 19 });
  var map = base.map;

  function textNode(text) {
    var span = document.createElement('span');
    span.className = 'norvane-info';
    span.textContent = String(text);
    return span;
  }

  function iconOf(url, sizePx) {
    if (!url || url === 'file:///') {
      return L.divIcon({ className: 'norvane-plain-dot', iconSize: [kDotSizePx, kDotSizePx] });
    }
    return L.icon({ iconUrl: url, iconSize: [sizePx, sizePx], iconAnchor: [sizePx / 2, sizePx / 2] });
  }

  function latLng(lat, lon) { return L.latLng(parseFloat(lat), parseFloat(lon)); }

  // "lat,lon@lat,lon@..." to a list of points; an empty text is no point.
  function parsePoints(text) {
    var points = [];
    if (!text) return points;
    var parts = String(text).split('@');
    for (var i = 0; i < parts.length; i++) {
      var pair = parts[i].split(',');
      if (pair.length === 2) points.push(latLng(pair[0], pair[1]));
    }
    return points;
  }

  // Live layer: per tracker IMEI the latest-position marker, the track dots
  // (oldest first) and the polyline through them.
  var live = {};
  function liveOf(imei) {
    if (!live[imei]) live[imei] = { marker: null, dots: [], line: null };
    return live[imei];
  }

  // Latest-position markers: each drawn on its own while few trackers are in
  // view; beyond kClusterAbove in view, markers close together merge into one
  // counted cluster, so that a depot of a hundred vehicles stays readable.
  var kClusterAbove = 50;
  var plainMarkers = L.layerGroup().addTo(map);
  var clusteredMarkers = L.markerClusterGroup({ maxClusterRadius: 40, chunkedLoading: true }).addTo(map);
  var clustering = false;
  var placing = false;

  function markerLayer() { return clustering ? clusteredMarkers : plainMarkers; }

  function markersInView() {
    var bounds = map.getBounds();
    var count = 0;
    Object.keys(live).forEach(function (imei) {
      var marker = live[imei].marker;
      if (marker && bounds.contains(marker.getLatLng())) count++;
    });
    return count;
  }

  function placeMarkers() {
    placing = false;
    var cluster = markersInView() > kClusterAbove;
    if (cluster === clustering) return;
    var markers = markerLayer().getLayers();
    markerLayer().clearLayers();
    clustering = cluster;
    if (clustering) clusteredMarkers.addLayers(markers);
    else markers.forEach(function (marker) { plainMarkers.addLayer(marker); });
  }

  // Once per burst of reports or map moves, not once per marker.
  function placeMarkersSoon() {
    if (placing) return;
    placing = true;
    setTimeout(placeMarkers, 0);
  }
  map.on('moveend', placeMarkersSoon);

  window.createMapMarker = function (imei, lat, lon, info, iconUrl) {
    var track = liveOf(imei);
    if (track.marker) markerLayer().removeLayer(track.marker);
    track.marker = L.marker(latLng(lat, lon), { icon: iconOf(iconUrl, kIconSizePx), zIndexOffset: 1000 })
      .bindTooltip(textNode(info));
    markerLayer().addLayer(track.marker);
    placeMarkersSoon();
  };

  // The dot images Dot1.png .. Dot5.png carry the track colours of the list positions.
  var kDotColours = { 'Dot1.png': '#FF0000', 'Dot2.png': '#00FF00', 'Dot3.png': '#0000FF', 'Dot4.png': '#00FFFF',
    'Dot5.png': '#FF00FF' };
  function dotColour(dotUrl) {
    var file = String(dotUrl).split('/').pop();
    return kDotColours[file] || '#555555';
  }

  window.createTrackMarker = function (imei, lat, lon, info, dotUrl) {
    var dot = L.circleMarker(latLng(lat, lon), { radius: kDotSizePx / 3, color: '#ffffff', weight: 1,
      fillColor: dotColour(dotUrl), fillOpacity: 1 }).bindTooltip(textNode(info)).addTo(map);
    dot.dotUrl = String(dotUrl);
    liveOf(imei).dots.push(dot);
  };

  window.RemoveFirstMapMarker = function (imei) {
    var track = live[imei];
    if (track && track.dots.length) map.removeLayer(track.dots.shift());
  };

  window.NewMapPolyline = function (imei, points, colour) {
    var track = liveOf(imei);
    if (track.line) map.removeLayer(track.line);
    track.line = L.polyline(parsePoints(points), { color: colour, weight: 3 }).addTo(map);
  };

  window.AddPointToPolylineT = function (imei, lat, lon, colour, dropFirst) {
    var track = liveOf(imei);
    if (!track.line) track.line = L.polyline([], { color: colour, weight: 3 }).addTo(map);
    var points = track.line.getLatLngs();
    points.push(latLng(lat, lon));
    if (dropFirst === '1') points.shift();
    track.line.setLatLngs(points);
    track.line.setStyle({ color: colour });
  };

  window.RemoveMapMarkers = function () {
    Object.keys(live).forEach(function (imei) {
      var track = live[imei];
      track.dots.forEach(function (dot) { map.removeLayer(dot); });
      if (track.line) map.removeLayer(track.line);
    });
    markerLayer().clearLayers();
    live = {};
    clustering = false;
  };

  // Query layer: the markers and the polyline of the shown query page.
  var query = { markers: [], line: null };

  window.createQueryMarker = function (lat, lon, info, iconUrl) {
    query.markers.push(L.marker(latLng(lat, lon), { icon: iconOf(iconUrl, kIconSizePx) })
      .bindTooltip(textNode(info)).addTo(map));
  };

  window.NewPolyline = function (points) {
    if (query.line) map.removeLayer(query.line);
    query.line = L.polyline(parsePoints(points), { color: '#1f4fd1', weight: 3 }).addTo(map);
    if (query.line.getLatLngs().length) map.fitBounds(query.line.getBounds(), { animate: false, maxZoom: 16 });
  };

  window.RemoveQueryMarkers = function () {
    query.markers.forEach(function (marker) { map.removeLayer(marker); });
    if (query.line) map.removeLayer(query.line);
    if (infoPopup) map.closePopup(infoPopup);
    query = { markers: [], line: null };
  };

  // Single-point items: the information pop-up of a chosen row and the flag of a coordinate query.
  var infoPopup = null;
  window.QueryPanTo = function (lat, lon, html) {
    var where = latLng(lat, lon);
    map.panTo(where, { animate: false });
    infoPopup = L.popup({ maxWidth: 320 }).setLatLng(where).setContent(String(html)).openOn(map);
  };

  var flag = null;
  window.CoordQuery = function (lat, lon, text, flagUrl) {
    if (flag) map.removeLayer(flag);
    var where = latLng(lat, lon);
    flag = L.marker(where, { icon: L.icon({ iconUrl: flagUrl, iconSize: [32, 32], iconAnchor: [4, 31] }) })
      .bindTooltip(textNode(text), { permanent: true, direction: 'right' }).addTo(map);
    map.setView(where, Math.max(map.getZoom(), 10), { animate: false });
  };

  // Geofence point pick: "0" the first corner or centre, "1" the second corner.
  var fenceMarkers = { '0': null, '1': null };
  window.createGeoFenceMarker = function (lat, lon, which, pushpinUrl) {
    window.removeGeoFenceMarker(which);
    fenceMarkers[which] = L.marker(latLng(lat, lon), {
      icon: L.icon({ iconUrl: pushpinUrl, iconSize: [32, 32], iconAnchor: [10, 31] })
    }).addTo(map);
  };

  // "2" removes both pins.
  window.removeGeoFenceMarker = function (which) {
    ['0', '1'].forEach(function (key) {
      if ((which === key || which === '2') && fenceMarkers[key]) {
        map.removeLayer(fenceMarkers[key]);
        fenceMarkers[key] = null;
      }
    });
  };

  window.GetCenterPoint = function () {
    var c = map.getCenter();
    return c.lat.toFixed(6) + ',' + c.lng.toFixed(6);
  };

  window.ZoomTo = function (lat, lon, zoom) {
    map.setView(latLng(lat, lon), parseInt(zoom, 10), { animate: false });
  };

  window.GetMapInfo = function () {
    var c = map.getCenter();
    return c.lat.toFixed(6) + ',' + c.lng.toFixed(6) + ',' + map.getZoom();
  };

  // "south,west,north,east,zoom" of the view: the area of a download for offline use.
  window.GetMapBounds = function () {
    var b = map.getBounds();
    return [b.getSouth(), b.getWest(), b.getNorth(), b.getEast()].map(function (v) { return v.toFixed(6); })
      .join(',') + ',' + map.getZoom();
  };

  // After the program changed where its tiles come from (its offline map file).
  window.RedrawTiles = function () {
    if (base.tileLayer) base.tileLayer.redraw();
  };

  window.AddOverviewMap = NorvaneBase.overviewMaker(map);

  // Read back what the page shows; used by the program's tests only.
  window.NorvaneTestState = function () {
    var tracks = {};
    Object.keys(live).forEach(function (imei) {
      var track = live[imei];
      tracks[imei] = {
        marker: track.marker ? [track.marker.getLatLng().lat, track.marker.getLatLng().lng] : null,
        markerIcon: track.marker ? (track.marker.options.icon.options.iconUrl || '') : '',
        markerInfo: track.marker ? track.marker.getTooltip().getContent().textContent : '',
        dots: track.dots.map(function (d) { return [d.getLatLng().lat, d.getLatLng().lng]; }),
        line: track.line ? track.line.getLatLngs().map(function (p) { return [p.lat, p.lng]; }) : null,
        colour: track.line ? track.line.options.color : ''
      };
    });
    return JSON.stringify({
      tracks: tracks,
      clustering: clustering,
      clusterIcons: document.querySelectorAll('.marker-cluster').length,
      queryMarkers: query.markers.map(function (m) {
        return { at: [m.getLatLng().lat, m.getLatLng().lng], info: m.getTooltip().getContent().textContent };
      }),
      queryLine: query.line ? query.line.getLatLngs().map(function (p) { return [p.lat, p.lng]; }) : null,
      popupHtml: infoPopup && map.hasLayer(infoPopup) ? infoPopup.getContent() : null,
      flag: flag ? { at: [flag.getLatLng().lat, flag.getLatLng().lng], text: flag.getTooltip().getContent().textContent,
        icon: flag.options.icon.options.iconUrl } : null,
      fence: ['0', '1'].map(function (k) {
        return fenceMarkers[k] ? [fenceMarkers[k].getLatLng().lat, fenceMarkers[k].getLatLng().lng] : null;
      }),
      overview: document.getElementById('overview') !== null,
      offlineLayers: base.offlineLayers.length,
      tiles: base.tileUrl,
      zoom: map.getZoom()
    });
  };
})();
