// The geofence editor's map page: the functions the desktop program calls by
// name, and the shapes the operator draws reported back to it.
//
// A drawn shape is reported by navigating to an "app:" URL, which the program
// intercepts: "app:1005@" and the upper-left latitude, upper-left longitude,
// bottom-right latitude and bottom-right longitude of a rectangle, or
// "app:1006@" and the centre latitude, centre longitude and radius in whole
// metres of a circle, separated by commas.
(function () {
  'use strict';

  var kDefaultCenter = [25.03279, 121.55991];
  var kDefaultZoom = 3;
  var kOverviewZoomOffset = 5;
  var kDecimals = 6;
  var fenceStyle = { color: '#d1301f', weight: 2, fillOpacity: 0.15 };

  var map = L.map('map', { worldCopyJump: true }).setView(kDefaultCenter, kDefaultZoom, { animate: false });

  function readParameter(name) {
    var query = window.location.search.replace(/^\?/, '').split('&');
    for (var i = 0; i < query.length; i++) {
      var pair = query[i].split('=');
      if (decodeURIComponent(pair[0]) === name && pair.length > 1) return decodeURIComponent(pair.slice(1).join('='));
    }
    return '';
  }

  // Offline base layer: Natural Earth country outlines shipped with the program.
  var offlineStyle = { color: '#8a8f98', weight: 1, fillColor: '#f4f1e8', fillOpacity: 1 };
  function loadCountries(done) {
    var request = new XMLHttpRequest();
    request.open('GET', 'vendor/countries-110m.json');
    request.onload = function () {
      try {
        var topology = JSON.parse(request.responseText);
        done(topojson.feature(topology, topology.objects.countries));
      } catch (e) { /* no outlines: the tiles (if any) still show */ }
    };
    request.send();
  }
  loadCountries(function (countries) {
    L.geoJSON(countries, { style: offlineStyle, interactive: false }).addTo(map).bringToBack();
  });
  var tileUrl = readParameter('tiles');
  if (tileUrl) L.tileLayer(tileUrl, { maxZoom: 19, crossOrigin: false }).addTo(map);

  // The one fence shown: drawn by the operator or by the program.
  var fence = L.featureGroup().addTo(map);
  var drawing = null;
  var lastReport = '';

  function report(text) {
    lastReport = text;
    window.location.href = 'app:' + text;
  }

  function fixed(value) { return Number(value).toFixed(kDecimals); }

  map.on(L.Draw.Event.CREATED, function (e) {
    drawing = null;
    fence.clearLayers();
    e.layer.setStyle(fenceStyle);
    fence.addLayer(e.layer);
    if (e.layerType === 'circle') {
      var centre = e.layer.getLatLng();
      report('1006@' + fixed(centre.lat) + ',' + fixed(centre.lng) + ',' + Math.round(e.layer.getRadius()));
    } else {
      var bounds = e.layer.getBounds();
      report('1005@' + fixed(bounds.getNorth()) + ',' + fixed(bounds.getWest()) + ',' +
             fixed(bounds.getSouth()) + ',' + fixed(bounds.getEast()));
    }
  });

  // "0" starts drawing a rectangle, "1" a circle.
  window.StartDrawRect = function (kind) {
    if (drawing) drawing.disable();
    // The area and radius read-outs stay off: they fail with this Leaflet.
    var options = { shapeOptions: fenceStyle, showArea: false, showRadius: false };
    drawing = kind === '1' ? new L.Draw.Circle(map, options) : new L.Draw.Rectangle(map, options);
    drawing.enable();
  };

  window.DrawAndZoomToRect = function (upperLeftLon, upperLeftLat, bottomRightLon, bottomRightLat) {
    fence.clearLayers();
    var bounds = L.latLngBounds([parseFloat(upperLeftLat), parseFloat(upperLeftLon)],
                                [parseFloat(bottomRightLat), parseFloat(bottomRightLon)]);
    fence.addLayer(L.rectangle(bounds, fenceStyle));
    map.fitBounds(bounds, { animate: false });
  };

  // The circle's bounding box, in the argument order of DrawAndZoomToRect.
  window.DrawAndZoomToCircle = function (westLon, northLat, eastLon, southLat) {
    fence.clearLayers();
    var bounds = L.latLngBounds([parseFloat(northLat), parseFloat(westLon)], [parseFloat(southLat), parseFloat(eastLon)]);
    var centre = bounds.getCenter();
    var radius = centre.distanceTo(L.latLng(bounds.getNorth(), centre.lng));
    fence.addLayer(L.circle(centre, Object.assign({ radius: radius }, fenceStyle)));
    map.fitBounds(bounds, { animate: false });
  };

  window.removeGeoFenceLayer = function () {
    if (drawing) drawing.disable();
    drawing = null;
    fence.clearLayers();
  };

  window.ZoomTo = function (lat, lon, zoom) {
    map.setView(L.latLng(parseFloat(lat), parseFloat(lon)), parseInt(zoom, 10), { animate: false });
  };

  window.SetFocus = function () { map.getContainer().focus(); };

  var overview = null;
  window.AddOverviewMap = function () {
    if (overview) return;
    var box = document.createElement('div');
    box.id = 'overview';
    document.body.appendChild(box);
    overview = L.map(box, { attributionControl: false, zoomControl: false, dragging: false, scrollWheelZoom: false,
      doubleClickZoom: false, boxZoom: false, keyboard: false, touchZoom: false });
    var frame = L.rectangle(map.getBounds(), { color: '#d1301f', weight: 1, fillOpacity: 0.1 }).addTo(overview);
    function follow() {
      overview.setView(map.getCenter(), Math.max(0, map.getZoom() - kOverviewZoomOffset), { animate: false });
      frame.setBounds(map.getBounds());
    }
    map.on('moveend zoomend', follow);
    follow();
    loadCountries(function (countries) {
      L.geoJSON(countries, { style: offlineStyle, interactive: false }).addTo(overview).bringToBack();
    });
  };

  // Read back what the page shows; used by the program's tests only.
  window.NorvaneTestState = function () {
    var shapes = [];
    fence.eachLayer(function (layer) {
      if (layer instanceof L.Circle) {
        shapes.push({ kind: 'circle', centre: [layer.getLatLng().lat, layer.getLatLng().lng], radius: layer.getRadius() });
      } else {
        var b = layer.getBounds();
        shapes.push({ kind: 'rectangle', north: b.getNorth(), west: b.getWest(), south: b.getSouth(), east: b.getEast() });
      }
    });
    var c = map.getCenter();
    return JSON.stringify({ shapes: shapes, drawing: drawing !== null, centre: [c.lat, c.lng], zoom: map.getZoom(),
      overview: overview !== null, lastReport: lastReport });
  };
})();
