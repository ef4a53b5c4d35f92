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

  var kDecimals = 6;
  var fenceStyle = { color: '#d1301f', weight: 2, fillOpacity: 0.15 };

  var map = NorvaneBase.createMap({ worldCopyJump: true }).map;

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

  window.AddOverviewMap = NorvaneBase.overviewMaker(map);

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
      overview: document.getElementById('overview') !== null, lastReport: lastReport });
  };
})();
